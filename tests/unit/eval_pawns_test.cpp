// Pawn structure, the pawn hash protocol, passed pawns and is_passed.
#include "eval_test_util.h"

using namespace evaltest;

namespace {

// What one direct pawn evaluation yields: the returned score and the record filled beside it.
struct Pawns {
    SCORE raw;   // white minus black, before the middle-game scaling
    PAWNREC rec;
};

// Builds the pawn file bytes and hands them straight to eval_pawns, so no hash table takes part
// and the score comes back unscaled. The result is returned by value and so outlives the next
// reset of the shared position.
Pawns pawn_structure(const char* fen) {
    POSITION& s = position(fen);
    u8 pf[2][8];
    get_pawn_f(s, pf);
    Pawns p;
    p.raw = eval_pawns(s, p.rec, 0, 0, pf[white], pf[black]);
    return p;
}

TEST(EvalPawns, PawnFileBytesAreTheTransposedBitboard) {
    POSITION& s = position("4k3/p6p/1p6/8/3P4/8/P4PP1/4K3 w - -");
    u8 pf[2][8];
    get_pawn_f(s, pf);
    // Indexed by file, with bit r standing for rank r + 1: the pawn on d4 sets 1 << 3 in byte 3,
    // and the black one on a7 sets 1 << 6 in byte 0.
    const u8 w[8] = {1 << 1, 0, 0, 1 << 3, 0, 1 << 1, 1 << 1, 0};
    const u8 b[8] = {1 << 6, 1 << 5, 0, 0, 0, 0, 0, 1 << 6};
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(pf[white][f], w[f]) << "file " << f;
        EXPECT_EQ(pf[black][f], b[f]) << "file " << f;
    }
}

TEST(EvalPawns, StructureTerms) {
    struct {
        const char* fen;
        const char* why;
        SCORE raw;
        // One bit per file, the a-file lowest: passers on d3 and e4 give 8 + 16 = 24. A black pawn
        // on b4 costs c2 its bit, so 12 drops to 8.
        u8 passed[2];
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "start: 8 duos each", {0, 0}, {0, 0}},
        {"4k3/8/8/8/8/8/PPPPPPPP/4K3 w - -", "8 duos, all passed", {16, 32}, {255, 0}},
        {"4k3/8/8/8/8/P7/P7/4K3 w - -", "a2 doubled+isolated closed, a3 doubled+isolated open", {-41, -50}, {1, 0}},
        {"4k3/8/8/8/4P3/3P4/8/4K3 w - -", "d3 weak on an open file", {-12, -8}, {24, 0}},
        {"4k3/8/3p4/8/4P3/3P4/8/4K3 w - -", "d3 weak on a closed file; d6 isolated closed", {4, 4}, {0, 0}},
        {"4k3/8/8/8/3P4/8/2P5/4K3 w - -", "d4 can still be backed by c2; c2 weak", {-12, -8}, {12, 0}},
        {"4k3/8/8/8/1p1P4/8/2P5/4K3 w - -", "b4 stops c2 from backing d4", {-9, 4}, {8, 0}},
        {"4k3/3p4/8/4P3/8/8/8/4K3 w - -", "e5 and d7 isolated, no candidate", {0, 0}, {0, 0}},
        // e5: isolated (-15, -20), candidate (15, 22); d6: isolated (-15, -20), candidate (4, 7)
        {"4k3/8/3p4/4P3/8/8/8/4K3 w - -", "e5 a candidate", {11, 15}, {0, 0}},
    };
    for (const auto& c : cases) {
        Pawns p = pawn_structure(c.fen);
        EXPECT_EQ(p.raw, c.raw) << c.why;
        EXPECT_EQ(p.rec.passed[white], c.passed[white]) << c.why;
        EXPECT_EQ(p.rec.passed[black], c.passed[black]) << c.why;
    }
    Pawns start = pawn_structure("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    // One bit per file that holds a pawn, so all eight files give 255.
    EXPECT_EQ(start.rec.pawn_files[white], 255);
    EXPECT_EQ(start.rec.pawn_files[black], 255);
}

// The middle-game half is scaled by 12/16 toward zero before it is stored.
TEST(EvalPawns, HashStoresTheScaledScore) {
    struct {
        const char* fen;
        // The end-game half stays as it is. In the middle-game half -41 * 12 / 16 = -30.75 becomes
        // -30 and 3.75 becomes 3; rounding down would give -31 for the first.
        SCORE raw, stored;
    } cases[] = {
        {"4k3/8/8/8/8/P7/P7/4K3 w - -", {-41, -50}, {-30, -50}},
        {"4k3/8/8/8/4P3/3P4/8/4K3 w - -", {-12, -8}, {-9, -8}},
        // b2 weak and a candidate (-10, -4), c3 sound; a5 isolated (-15, -20)
        {"4k3/8/8/p7/8/2P5/1P6/4K3 w - -", {5, 16}, {3, 16}},
        {"4k3/1p6/2p5/8/P7/8/8/4K3 w - -", {-5, -16}, {-3, -16}},
    };
    for (const auto& c : cases) {
        clear_tables();
        EXPECT_EQ(pawn_structure(c.fen).raw, c.raw) << c.fen;
        // Emptied again so that terms() has to work the score out and store it, and the probe
        // below reads the entry written by that evaluation.
        clear_tables();
        EVAL_TERMS t = terms(c.fen);
        EXPECT_EQ(t.pawns, c.stored) << c.fen;
        POSITION& s = position(c.fen);
        SCORE stored;
        PAWNREC rec;
        ASSERT_TRUE(caches().probe_pawns(s.pawn_hash_key, stored, rec)) << c.fen;
        EXPECT_EQ(stored, c.stored) << c.fen;
    }
}

// Same pawns, other kings: the entry is shared, only the king fields are
// recomputed, and the entry keeps the fields it was stored with.
TEST(EvalPawns, KingsMovedReuseTheEntryAndRecomputeOnlyTheCover) {
    const char* a = "r2q2k1/5ppp/8/8/8/8/5PPP/R2Q2K1 w - -";
    const char* b = "r2q1k2/5ppp/8/8/8/8/5PPP/R1KQ4 w - -";
    clear_tables();
    POSITION& s = position(b);
    EVAL_TERMS fresh_b;
    PAWNREC fresh_rec;
    // Worked out from empty tables, this is the reference that the later hash hit on b has to
    // reproduce.
    full(s, fresh_rec, &fresh_b);

    clear_tables();
    full(position(a));
    // s refers to the one shared position, which by now holds a. The key is copied because
    // position(b) overwrites that position below.
    const u64 key = s.pawn_hash_key;
    SCORE score_a;
    PAWNREC rec_a;
    ASSERT_TRUE(caches().probe_pawns(key, score_a, rec_a));
    EXPECT_EQ(rec_a.ksq[white], G1);
    EXPECT_EQ(rec_a.ksq[black], G8);
    // Kings on g8 and f8 must give different cover here, or the comparison in the loop below would
    // pass even with stale shelter values.
    EXPECT_NE(rec_a.shelter[black], fresh_rec.shelter[black]);

    EVAL_TERMS hit_b;
    POSITION& t = position(b);
    // The key ignores the kings; were it to differ, the next evaluation would miss the entry and
    // prove nothing.
    ASSERT_EQ(t.pawn_hash_key, key);
    PAWNREC hit_rec;
    full(t, hit_rec, &hit_b);
    EXPECT_EQ(hit_rec.ksq[white], C1);
    EXPECT_EQ(hit_rec.ksq[black], F8);
    EXPECT_EQ(hit_b.score, fresh_b.score);
    EXPECT_EQ(hit_b.pawns, fresh_b.pawns);
    for (int c = white; c <= black; c++) {
        EXPECT_EQ(hit_rec.shelter[c], fresh_rec.shelter[c]);
        EXPECT_EQ(hit_rec.king_danger[c], fresh_rec.king_danger[c]);
    }
    SCORE again;
    PAWNREC rec;
    ASSERT_TRUE(caches().probe_pawns(t.pawn_hash_key, again, rec));
    EXPECT_EQ(again, score_a);
    EXPECT_EQ(rec.ksq[white], G1);   // not written back
    EXPECT_EQ(rec.ksq[black], G8);
}

// The passed-pawn term with white to move minus the same with black to move:
// 600 where the square rule turns on who moves first.
TEST(EvalPassedPawns, SquareRuleDependsOnTheSideToMove) {
    // In the first case the king is two steps from a8 against one pawn move, so the pawn gets
    // through if white moves first and is caught if black does. For the h2 pawn the bonus counts
    // against white when black moves, so 0 - (-600) is again 600.
    struct {
        const char* board;
        const char* why;
        int diff;
    } cases[] = {
        {"8/P7/2k5/8/8/8/8/7K", "a7 one move from queening, king two from a8", 600},
        {"8/P7/8/8/8/5k2/8/7K", "king far: the race is won either way", 0},
        {"8/Pk6/8/8/8/8/8/7K", "king next to a8 catches it either way", 0},
        {"8/8/8/8/8/8/P5k1/7K", "a2 counts the double step: 5 moves, king six from a8", 600},
        {"8/8/8/8/K7/8/P5k1/8", "own king on a4 blocks: no double step, one more move", 0},
        {"7k/8/8/8/8/5K2/7p/8", "black pawn h2, white king two from h1", 600},
    };
    for (const auto& c : cases) {
        char wtm[100], btm[100];
        snprintf(wtm, sizeof wtm, "%s w - -", c.board);
        snprintf(btm, sizeof btm, "%s b - -", c.board);
        EXPECT_EQ(terms(wtm).passed - terms(btm).passed, c.diff) << c.why;
    }
}

// The move is already on the board. A passer gets 1 on its side's fifth rank and 2 on its seventh;
// 0 covers a path guarded from c7 or e2 and a passer still on its fourth rank.
TEST(EvalPassedPawns, IsPassedAfterAPawnMove) {
    struct {
        const char* fen;   // after the move
        u32 move;
        int expect;
    } cases[] = {
        {"4k3/2p5/8/3P4/8/8/8/4K3 b - -", make_move(D4, D5, wpawn), 0},
        {"4k3/1p6/8/3P4/8/8/8/4K3 b - -", make_move(D4, D5, wpawn), 1},
        {"4k3/3P4/8/8/8/2p5/8/4K3 b - -", make_move(D6, D7, wpawn), 2},
        {"4k3/8/8/8/3P4/8/8/4K3 b - -", make_move(D3, D4, wpawn), 0},   // not far enough
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - -", make_move(D5, D4, bpawn), 0},
        {"4k3/8/8/8/3p4/8/5P2/4K3 w - -", make_move(D5, D4, bpawn), 1},
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", make_move(D3, D2, bpawn), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(is_passed(position(c.fen), c.move), c.expect) << c.fen;
}

}  // namespace

// The Syzygy probes through libfathom, the root ranking, the score bands,
// and the tables against the engine's own bitbases.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "board_helpers.h"
#include "egbb/tools/probe_api.h"
#include "search/rules.h"
#include "search/syzygy.h"

#ifdef KORVANE_SYZYGY

namespace {

using board_test::make_searcher;

// the repository's tables, loaded once for the whole test program
void load_tables() {
    static const bool done = [] {
        testsetup::init_engine();
        return syzygy_load(KORVANE_SYZYGY_DIR) > 0;
    }();
    ASSERT_TRUE(done) << "no tables in " << KORVANE_SYZYGY_DIR;
}

}  // namespace

TEST(SyzygyProbe, WdlOfKnownPositions) {
    load_tables();
    EXPECT_EQ(syzygy_men, 4);
    // values read with Debian's fathom tool
    struct { const char* fen; int wdl; } cases[] = {
        {"8/5K2/3k1r2/8/8/8/2Q5/8 w - - 0 1", 2},       // KQvKR, white to move wins
        {"8/6K1/8/8/4Q3/7p/1k6/8 b - - 0 1", -2},        // KQvKP, black to move loses
        {"3B4/K7/8/k3N3/8/8/8/8 b - - 0 1", -2},         // KBNvK
        {"8/8/1BkN4/8/8/8/8/3K4 w - - 0 1", 0},          // the knight falls
        {"8/7k/8/4KP2/8/8/1p6/8 w - - 0 1", -2},         // KPvKP, black queens first
        {"8/8/5k2/8/6P1/8/K7/8 w - - 0 1", 0},           // KPvK drawn
        {"8/1k6/8/1K6/1P6/8/8/8 b - - 0 1", -2},         // KPvK won, black to move
        {"8/8/R2k4/8/8/K7/8/4r3 b - - 0 1", 0},          // KRvKR
        {"1k1K4/8/8/pP6/8/8/8/8 w - a6 0 1", 0},         // en passant on the board
        {"8/8/8/8/8/2k5/8/K7 w - - 0 1", 0},             // two kings: no file needed
        {"8/8/3K4/5P2/Q7/8/1k6/8 w - - 0 1", 2},         // KQPvK
        {"8/8/8/3k4/8/8/1r6/KQR5 w - - 0 1", SYZYGY_NONE},  // five men: no table here
    };
    for (const auto& c : cases) {
        auto s = make_searcher(c.fen);
        EXPECT_EQ(syzygy_wdl(tb_position(*s)), c.wdl) << c.fen;
    }
}

TEST(SyzygyProbe, RootMovesAgainstTheirDtz) {
    load_tables();
    // KQvKR, Kxb2 and Qxb2 take the rook; Qa2 and Qe4 let it draw, Qc2 loses the queen
    auto s = make_searcher("8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1");
    SYZYGY_ROOT_MOVE moves[MAX_MOVES];
    const int n = syzygy_root(tb_position(*s), 0, moves, MAX_MOVES);
    ASSERT_EQ(n, 15);
    int wins = 0, draws = 0, losses = 0;
    for (int i = 0; i < n; i++) {
        const SYZYGY_ROOT_MOVE& m = moves[i];
        wins += m.wdl == 2;
        draws += m.wdl == 0;
        losses += m.wdl == -2;
        if (m.from == 0 && m.to == 9) {
            EXPECT_EQ(m.wdl, 2);   // Kxb2
        }
        if (m.from == 1 && m.to == 10) {
            EXPECT_EQ(m.wdl, -2);  // Qc2
        }
    }
    EXPECT_EQ(wins, 12);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(losses, 1);

    // a pawn about to queen: the promotion is named by its piece
    auto p = make_searcher("8/2P5/8/4k3/8/8/3K4/8 w - - 0 1");
    const int np = syzygy_root(tb_position(*p), 0, moves, MAX_MOVES);
    bool to_queen = false, to_rook = false;
    for (int i = 0; i < np; i++) {
        if (moves[i].from != 50 || moves[i].to != 58) continue;
        if (moves[i].promote == queen) to_queen = moves[i].wdl == 2;
        if (moves[i].promote == rook) to_rook = true;
    }
    EXPECT_TRUE(to_queen);
    EXPECT_TRUE(to_rook);

    // KQvK, dtz 11 (fathom): a move's dtz counts from the root, so the
    // best one carries the position's
    auto q = make_searcher("8/7K/8/8/8/5Q2/8/6k1 w - - 0 1");
    const int nq = syzygy_root(tb_position(*q), 0, moves, MAX_MOVES);
    int best = 1000;
    for (int i = 0; i < nq; i++)
        if (moves[i].wdl == 2) best = std::min(best, moves[i].dtz);
    EXPECT_EQ(best, 11);
}

TEST(SyzygyProbe, RootKeepsTheMovesThatKeepTheValue) {
    load_tables();
    struct { const char* fen; bool rule50; const char* kept; const char* dropped; } cases[] = {
        // a plain win: the drawing and losing moves go
        {"8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1", true, "a1b2", "b1a2"},
        // a win keeps only its shortest way to the next zeroing move
        {"8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1", true, "b1b2", "b1d3"},
        // in check, dtz 49 (fathom: Kg1 and Kg2 win, Ke2 and Qf2 draw)
        {"2k5/5r2/8/8/8/8/8/4QK2 w - - 0 1", true, "f1g2", "e1f2"},
        // with 60 half-moves gone the win is spoilt: the moves that keep the
        // cursed win stay, however long, and the plain draws go
        {"2k5/5r2/8/8/8/8/8/4QK2 w - - 60 1", true, "f1g1", "f1e2"},
        {"2k5/5r2/8/8/8/8/8/4QK2 w - - 60 1", true, "f1g2", "e1f2"},
        // without the rule it is a win again, on the shortest way
        {"2k5/5r2/8/8/8/8/8/4QK2 w - - 60 1", false, "f1g2", "f1e2"},
    };
    for (const auto& c : cases) {
        auto s = make_searcher(c.fen);
        syzygy_settings.rule50 = c.rule50;
        ASSERT_TRUE(s->syzygy_rank_root()) << c.fen;
        u32 kept = 0, dropped = 0;
        s->gen_all();
        for (int i = 0; i < s->stack[0].count; i++) {
            char text[16];
            mov_strx(s->stack[0].move_st[i], text);
            if (!strcmp(text, c.kept)) kept = s->stack[0].move_st[i];
            if (!strcmp(text, c.dropped)) dropped = s->stack[0].move_st[i];
        }
        ASSERT_TRUE(kept && dropped) << c.fen;
        EXPECT_TRUE(s->syzygy_keeps(kept)) << c.fen << " " << c.kept;
        EXPECT_FALSE(s->syzygy_keeps(dropped)) << c.fen << " " << c.dropped;
    }
    syzygy_settings.rule50 = true;

    // a loss keeps the moves that hold out longest, and only those
    auto lost = make_searcher("8/8/8/4k3/8/8/1r6/K6Q b - - 0 1");   // KQvKR, dtz 58
    SYZYGY_ROOT_MOVE moves[MAX_MOVES];
    const int n = syzygy_root(tb_position(*lost), 0, moves, MAX_MOVES);
    int longest = 0, shortest = 1000;
    for (int i = 0; i < n; i++) {
        longest = std::max(longest, moves[i].dtz);
        shortest = std::min(shortest, moves[i].dtz);
    }
    ASSERT_LT(shortest, longest);
    ASSERT_TRUE(lost->syzygy_rank_root());
    lost->gen_all();
    int kept = 0;
    for (int i = 0; i < lost->stack[0].count; i++) {
        const u32 m = lost->stack[0].move_st[i];
        for (int j = 0; j < n; j++)
            if (moves[j].from == SQ64(m_from(m)) && moves[j].to == SQ64(m_to(m)) &&
                moves[j].promote == (m_promote(m) ? PIECE(m_promote(m)) : 0)) {
                EXPECT_EQ(lost->syzygy_keeps(m), moves[j].dtz == longest) << moves[j].from << "-" << moves[j].to;
                kept += lost->syzygy_keeps(m);
            }
    }
    EXPECT_GT(kept, 0);

    // castling rights: the tables cannot answer
    auto castle = make_searcher("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    EXPECT_FALSE(castle->syzygy_rank_root());
}

TEST(SyzygyScore, BandsLieBetweenMatesAndBitbases) {
    using rules::mated_score;
    for (int ply = 1; ply < MAX_PLY; ply++) {
        const int win = tb_score(2, ply, true);
        // every mate the search finds, at any distance, beats a table win
        EXPECT_LT(win, -mated_score(MAX_PLY - 1)) << ply;
        // a bitbase win at the same ply (the longest mates score lowest, the
        // shortest highest) stays below it
        const int egbb_best = EGBB_WIN - EGBB_PLY * 1 - rules::MATE_PLY_STEP * (ply + 1);
        EXPECT_GT(win, egbb_best) << ply;
        EXPECT_GT(win, WIN_SCORE);
        EXPECT_EQ(tb_score(-2, ply, true), -win);
        // shorter paths to the win score higher
        EXPECT_GT(tb_score(2, ply - 1, true), win);
    }
    // the fifty-move rule's results are draws, unless the rule is off
    EXPECT_EQ(tb_score(1, 3, true), 0);
    EXPECT_EQ(tb_score(-1, 3, true), 0);
    EXPECT_EQ(tb_score(1, 3, false), tb_score(2, 3, false));
    EXPECT_EQ(tb_score(-1, 3, false), tb_score(-2, 3, false));
    EXPECT_EQ(tb_score(0, 3, false), 0);
}

TEST(SyzygyLoad, AFolderWithoutTablesChangesNothing) {
    load_tables();
    const std::string empty = testing::TempDir() + "/syzygy_empty";
    mkdir(empty.c_str(), 0700);
    EXPECT_EQ(syzygy_load(empty.c_str()), 0);
    EXPECT_EQ(syzygy_load((empty + "/missing").c_str()), 0);
    EXPECT_EQ(syzygy_men, 4);
    auto s = make_searcher("8/5K2/3k1r2/8/8/8/2Q5/8 w - - 0 1");
    EXPECT_EQ(syzygy_wdl(tb_position(*s)), 2);
    // loading again replaces the set and keeps probing right
    EXPECT_EQ(syzygy_load(KORVANE_SYZYGY_DIR), 35);
    EXPECT_EQ(syzygy_wdl(tb_position(*s)), 2);
}

// Every legal 3-man position and a fixed sample of 4-man positions, both
// sides to move, no castling or en passant: the own bitbases (mate
// distances, no fifty-move rule) and Syzygy's WDL must say the same, but
// for wins and losses the fifty-move rule turns into draws (WDL +-1).
TEST(SyzygyAgreement, OwnBitbasesAndSyzygyWdl) {
    load_tables();
    egbb::ProbeApi api;
    ASSERT_TRUE(api.open(EGBB_LIBRARY)) << api.error;
    ASSERT_GT(api.load(EGBB_TABLES, 4, 1), 0);

    static const int white_pieces[5] = {wqueen, wrook, wbishop, wknight, wpawn};
    struct COUNTS { long agree = 0, rule50 = 0, differ = 0, illegal = 0; } three, four;
    std::string first_difference;

    auto compare = [&](int side, int wk, int bk, int p1, int s1, int p2, int s2, COUNTS& c) {
        const int own = api.probe(side, wk, bk, p1, s1, p2, s2, 0, 0);
        if (own == EGBB_NO_ANSWER) {
            c.illegal++;
            return;
        }
        SYZYGY_POSITION p;
        p.white_to_move = side == white;
        auto put = [&](int piece, int sq) { p.add(piece, u64(1) << sq); };
        put(wking, wk);
        put(bking, bk);
        if (p1) put(p1, s1);
        if (p2) put(p2, s2);
        const int wdl = syzygy_wdl(p);
        const int own_sign = own > 0 ? 1 : own < 0 ? -1 : 0;
        const int wdl_sign = wdl > 0 ? 1 : wdl < 0 ? -1 : 0;
        if (wdl != SYZYGY_NONE && own_sign == wdl_sign && (wdl == 0 || std::abs(wdl) == 2)) {
            c.agree++;
        } else if (wdl != SYZYGY_NONE && own_sign == wdl_sign) {
            c.rule50++;   // a win or loss the fifty-move rule spoils
        } else {
            c.differ++;
            if (first_difference.empty())
                first_difference = "side " + std::to_string(side) + " wk " + std::to_string(wk) + " bk " +
                                   std::to_string(bk) + " " + std::to_string(p1) + "@" + std::to_string(s1) + " " +
                                   std::to_string(p2) + "@" + std::to_string(s2) + ": own " + std::to_string(own) +
                                   " wdl " + std::to_string(wdl);
        }
    };

    for (int pc : white_pieces)
        for (int side = 0; side < 2; side++)
            for (int wk = 0; wk < 64; wk++)
                for (int bk = 0; bk < 64; bk++) {
                    if (bk == wk) continue;
                    for (int sq = 0; sq < 64; sq++) {
                        if (sq == wk || sq == bk) continue;
                        compare(side, wk, bk, pc, sq, 0, 0, three);
                    }
                }

    // 4-man: a material drawn evenly from all 30, then squares at random
    std::mt19937 rng(19);
    struct MATERIAL { int a, b; };
    std::vector<MATERIAL> materials;
    for (int i = 0; i < 5; i++)
        for (int j = i; j < 5; j++) {
            materials.push_back({white_pieces[i], white_pieces[j]});        // KXYvK
            materials.push_back({white_pieces[i], white_pieces[j] + 6});    // KXvKY
        }
    ASSERT_EQ(materials.size(), 30u);
    const long sample = 100000;
    while (four.agree + four.rule50 + four.differ < sample) {
        const MATERIAL& m = materials[rng() % materials.size()];
        const int wk = int(rng() % 64), bk = int(rng() % 64), s1 = int(rng() % 64), s2 = int(rng() % 64);
        if (wk == bk || s1 == wk || s1 == bk || s2 == wk || s2 == bk || s1 == s2) continue;
        compare(int(rng() % 2), wk, bk, m.a, s1, m.b, s2, four);
    }
    printf("3-man: %ld agree, %ld differ by the fifty-move rule, %ld differ, %ld illegal skipped\n", three.agree,
           three.rule50, three.differ, three.illegal);
    printf("4-man sample: %ld agree, %ld differ by the fifty-move rule, %ld differ, %ld illegal skipped\n",
           four.agree, four.rule50, four.differ, four.illegal);
    EXPECT_EQ(three.differ, 0) << first_difference;
    EXPECT_EQ(four.differ, 0) << first_difference;
    EXPECT_GT(three.agree, 1000000);
}

#else

TEST(SyzygyLoad, WithoutTheLibraryAPathIsAnswered) {
    EXPECT_EQ(syzygy_load("/tmp"), 0);
    EXPECT_EQ(syzygy_men, 0);
}

#endif

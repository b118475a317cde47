// The evaluation frame and the piece terms: blending, win-chance scaling,
// the eval hash, colour symmetry over the test data, and a table of
// positions with the piece terms they must produce.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval_test_util.h"
#include "tests/data_files.h"

using namespace evaltest;

namespace {

TEST(EvalFrame, StartPositionIsLevelForEitherSide) {
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        EVAL_TERMS t = terms(fen);
        EXPECT_EQ(t.phase, 62);
        EXPECT_EQ(t.score, 0);
        EXPECT_EQ(t.pawns, SCORE(0, 0));
        EXPECT_EQ(t.attack[white], 1);
        EXPECT_EQ(t.attack[black], 1);
    }
}

TEST(EvalFrame, PcsqTableHoldsMaterialAndMirrorsBlack) {
    init_engine();
    pre_calculate();   // a second call rebuilds the same table
    EXPECT_EQ(pcsq[wpawn][E4], 80 + 35);
    EXPECT_EQ(pcsq[wpawn][E4 + 8], 100);
    EXPECT_EQ(pcsq[bpawn][E5], 80 + 35);
    EXPECT_EQ(pcsq[wqueen][A5 + 8], 1050 - 10);
    EXPECT_EQ(pcsq[bqueen][A4 + 8], 1050 - 10);
    EXPECT_EQ(pcsq[wking][G1], 0);
    EXPECT_EQ(pcsq[bking][H8 + 8], -30);
    EXPECT_EQ(pcsq[wknight][A1], 325 - 40);
    EXPECT_EQ(pcsq[brook][D8], 500 + 5);
}

TEST(EvalFrame, PhaseStopsAtSixtyFourWithPromotedPieces) {
    EVAL_TERMS t = terms("qqqqk3/8/8/8/8/8/8/QQQQK3 w - -");
    EXPECT_EQ(t.phase, 64);
}

// Win-chance scaling: a score is scaled by the factor of the side ahead,
// whichever side is to move.
TEST(EvalFrame, WinChanceOfTheSideAheadScalesTheScore) {
    struct Case {
        const char* fen;
        int expect;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/1NN1K3 w - -", 0},   // two knights cannot mate
        {"4k3/8/8/8/8/8/8/1NN1K3 b - -", 0},
        {"4k3/8/8/8/8/8/8/2B1K3 b - -", 0},
    };
    for (const Case& c : cases) {
        EVAL_TERMS t = terms(c.fen);
        EXPECT_EQ(t.score, c.expect) << c.fen;
        EXPECT_NE(t.blended, 0) << c.fen;
    }
    // rook and king against king: factor 8, score unscaled
    EVAL_TERMS wr = terms("4k3/8/8/8/8/8/8/R3K3 w - -");
    EXPECT_EQ(wr.win_chance[white], 8);
    EXPECT_EQ(wr.score, wr.blended);
    EVAL_TERMS br = terms("4k3/8/8/8/8/8/8/R3K3 b - -");
    EXPECT_EQ(br.score, -wr.score);
    // rook against bishop: the rook side keeps one eighth with either side to move
    EVAL_TERMS rb = terms("4k3/8/8/8/8/8/8/R2bK3 w - -");
    EXPECT_EQ(rb.score, rb.blended / 8);
    EVAL_TERMS rb2 = terms("4k3/8/8/8/8/8/8/R2bK3 b - -");
    EXPECT_EQ(rb2.score, rb2.blended / 8);
    EXPECT_LT(rb2.score, 0);
}

TEST(EvalHash, SecondEvaluationIsAnsweredFromTheTable) {
    clear_tables();
    POSITION& s = position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
    const int first = hashed(s);
    EXPECT_EQ(first, full(s));
    // a planted entry shows that the next call reads the table
    caches().record_eval(eval_hash_key(s), 777);
    EXPECT_EQ(hashed(s), 777);
    EXPECT_EQ(full(s), first);   // the full evaluation bypasses it

    // black to move: the entry holds white's view, the answer is the mover's
    POSITION& b = position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq -");
    caches().record_eval(eval_hash_key(b), 777);
    EXPECT_EQ(hashed(b), -777);
}

// The square rule makes a pawn race depend on the side to move; the eval
// hash must not serve one side's score to the other.
TEST(EvalHash, PawnRaceIsEvaluatedForTheSideToMove) {
    clear_tables();
    const char* wtm = "8/P7/2k5/8/8/8/8/7K w - -";
    const char* btm = "8/P7/2k5/8/8/8/8/7K b - -";
    POSITION& s = position(wtm);
    const int w = hashed(s);
    EXPECT_EQ(w, full(s));
    s.set_board(btm);
    const int b = hashed(s);
    EXPECT_EQ(b, full(s));
    EXPECT_NE(w, -b);   // the race is won only with white to move
    s.set_board(wtm);
    EXPECT_EQ(hashed(s), w);
}

// ---- piece terms ----

struct PieceCase {
    const char* fen;
    const char* what;
    SCORE outpost[2];
    int open_files[2];
    int seventh[2];
    int files_7th;
};

TEST(EvalPieces, OutpostsRookFilesAndSeventhRank) {
    const PieceCase cases[] = {
        {"7k/8/8/3N4/2P1P3/8/8/K7 w - -", "knight d5 backed by c4 and e4", {{48, 24}, {0, 0}}, {0, 0}, {0, 0}, 0},
        {"7k/8/3p4/3N4/2P1P3/8/8/K7 w - -", "the same with a pawn d6 in front", {{32, 16}, {0, 0}}, {0, 0}, {0, 0}, 0},
        {"7k/8/2p5/3N4/2P1P3/8/8/K7 w - -", "a pawn c6 can chase it", {{0, 0}, {0, 0}}, {0, 0}, {0, 0}, 0},
        {"7k/8/8/3N4/8/8/8/K7 w - -", "unsupported", {{16, 8}, {0, 0}}, {0, 0}, {0, 0}, 0},
        {"7k/8/8/8/2N5/1P6/8/K7 w - -", "supported from the a-file side", {{16, 8}, {0, 0}}, {0, 0}, {0, 0}, 0},
        {"7k/8/8/4N3/5P2/8/8/K7 w - -", "supported from the h-file side", {{32, 16}, {0, 0}}, {0, 0}, {0, 0}, 0},
        {"7k/8/8/3B4/2P1P3/8/8/K7 w - -", "bishop: three quarters", {{36, 18}, {0, 0}}, {0, 0}, {0, 0}, 0},
        {"7k/8/8/2p1p3/3n4/8/8/K7 w - -", "black knight d4", {{0, 0}, {48, 24}}, {0, 0}, {0, 0}, 0},
        {"4k3/pppp1ppp/8/8/8/8/PPPPRPPP/4RK2 w - -", "two rooks on an open file", {}, {4, 0}, {0, 0}, 50},
        {"4k3/4p3/8/8/8/8/8/4RK2 w - -", "half-open file", {}, {1, 0}, {0, 0}, 10},
        {"4k3/8/8/8/8/8/4P3/4RK2 w - -", "own pawn on the file", {}, {0, 0}, {0, 0}, 0},
        {"6k1/RQ6/8/8/8/8/P7/6K1 w - -", "rook and queen on the seventh", {}, {0, 0}, {5, 0}, 75},
        {"8/R7/6k1/8/8/8/P7/6K1 w - -", "seventh with nothing to attack", {}, {0, 0}, {0, 0}, 0},
        {"8/R5p1/6k1/8/8/8/P7/6K1 w - -", "seventh with a pawn to eat", {}, {0, 0}, {2, 0}, 22},
        {"6k1/p7/8/8/8/8/r7/K7 w - -", "black rook on its seventh", {}, {0, 0}, {0, 2}, -22},
        // counts past the end of the tables read 0
        {"k7/8/8/8/8/8/7K/RRRRRRRR w - -", "eight rooks on open files", {}, {16, 0}, {0, 0}, 0},
        {"k7/QQQQQQQQ/8/8/8/8/8/7K w - -", "eight queens on the seventh", {}, {0, 0}, {24, 0}, 0},
    };
    for (const PieceCase& c : cases) {
        EVAL_TERMS t = terms(c.fen);
        for (int col = white; col <= black; col++) {
            EXPECT_EQ(t.outpost[col], c.outpost[col]) << c.what << " colour " << col;
            EXPECT_EQ(t.open_files[col], c.open_files[col]) << c.what << " colour " << col;
            EXPECT_EQ(t.seventh[col], c.seventh[col]) << c.what << " colour " << col;
        }
        EXPECT_EQ(t.files_7th, c.files_7th) << c.what;
    }
}

TEST(EvalPieces, MobilityCountsEmptyAndEnemySquares) {
    struct {
        const char* fen;
        SCORE white_mobility;
    } cases[] = {
        {"7k/8/8/8/8/8/8/N6K w - -", {-6, -6}},    // knight in the corner: 2 squares
        {"7k/8/8/8/3B4/8/8/K7 w - -", {30, 30}},   // 12 squares: a1 is its own king, h8 counts
        {"7k/8/8/8/8/8/8/R6K w - -", {18, 18}},    // 13 squares: h1 is its own king
        {"7k/8/8/8/8/8/8/Q6K w - -", {7, 7}},      // 20 squares
    };
    for (const auto& c : cases) EXPECT_EQ(terms(c.fen).mobility[white], c.white_mobility) << c.fen;
}

TEST(EvalPieces, RooksBehindPassedPawns) {
    struct {
        const char* fen;
        SCORE bonus[2];
    } cases[] = {
        {"4k3/8/8/P7/8/8/8/R3K3 w - -", {{10, 20}, {0, 0}}},   // behind its own passer
        {"4k3/8/8/P7/8/8/8/r3K3 w - -", {{0, 0}, {10, 20}}},   // behind the enemy passer
        {"r3k3/8/8/P7/8/8/8/4K3 w - -", {{0, 0}, {0, 0}}},     // in front of it
        {"R3k3/8/8/p7/8/8/8/4K3 w - -", {{10, 20}, {0, 0}}},   // behind a black passer, seen from black
        {"4k3/8/8/p7/8/8/8/R3K3 w - -", {{0, 0}, {0, 0}}},     // in front of it
    };
    for (const auto& c : cases) {
        EVAL_TERMS t = terms(c.fen);
        EXPECT_EQ(t.rook_passed[white], c.bonus[white]) << c.fen;
        EXPECT_EQ(t.rook_passed[black], c.bonus[black]) << c.fen;
    }
}

TEST(EvalPieces, TrappedPieces) {
    struct {
        const char* fen;
        SCORE penalty[2];
    } cases[] = {
        {"4k3/B7/1p6/8/8/8/8/4K3 w - -", {{80, 80}, {}}},
        {"4k3/B1p5/1p6/8/8/8/8/4K3 w - -", {{120, 120}, {}}},
        {"1B2k3/2p5/1p6/8/8/8/8/4K3 w - -", {{120, 120}, {}}},
        {"1B2k3/2p5/8/8/8/8/8/4K3 w - -", {{0, 0}, {}}},   // no pawn on b6: not trapped
        {"4k3/7B/6p1/8/8/8/8/4K3 w - -", {{80, 80}, {}}},
        {"4k1B1/5p2/6p1/8/8/8/8/4K3 w - -", {{120, 120}, {}}},
        {"4k3/8/B7/1p6/8/8/8/4K3 w - -", {{50, 50}, {}}},
        {"4k3/8/7B/6p1/8/8/8/4K3 w - -", {{50, 50}, {}}},
        {"4k3/Np6/2p5/8/8/8/8/4K3 w - -", {{50, 50}, {}}},
        {"4k3/6pN/7p/8/8/8/8/4K3 w - -", {{50, 50}, {}}},
        {"4k2N/6p1/8/8/8/8/8/4K3 w - -", {{50, 50}, {}}},
        {"N3k3/2p5/8/8/8/8/8/4K3 w - -", {{50, 50}, {}}},
        {"4k3/8/8/8/8/8/8/5KR1 w - -", {{90, 0}, {}}},
        {"4k3/8/8/8/8/8/R7/1K6 w - -", {{90, 0}, {}}},
        {"4k3/8/8/8/8/1P6/b7/4K3 w - -", {{}, {80, 80}}},
        {"6kr/8/8/8/8/8/8/4K3 w - -", {{}, {90, 0}}},
        {"4k3/8/8/8/8/8/6P1/4K2n w - -", {{}, {50, 50}}},
        {"4k3/8/8/8/8/7P/6P1/4K2n w - -", {{}, {50, 50}}},
    };
    for (const auto& c : cases) {
        EVAL_TERMS t = terms(c.fen);
        EXPECT_EQ(t.trapped[white], c.penalty[white]) << c.fen;
        EXPECT_EQ(t.trapped[black], c.penalty[black]) << c.fen;
    }
}

// ---- colour symmetry over the test data ----

TEST(EvalSymmetry, MirroredPositionsScoreTheSame) {
    int positions = 0;
    for (const std::string& name : test_data::epd_files()) {
        for (const std::string& line : test_data::lines(name)) {
            char b[128], side[8], castle[8], ep[8];
            if (sscanf(line.c_str(), "%127s %7s %7s %7s", b, side, castle, ep) != 4) continue;
            char fen[192];
            snprintf(fen, sizeof fen, "%s %s %s %s", b, side, castle, ep);
            POSITION& s = position(fen);
            const int sc = full(s);
            const int from_hash = hashed(s);
            s.mirror();
            const int sc1 = full(s);
            EXPECT_EQ(sc, sc1) << name << ": " << fen;
            EXPECT_EQ(from_hash, sc) << name << ": " << fen;
            positions++;
        }
    }
    EXPECT_GT(positions, 3000);
}

}  // namespace

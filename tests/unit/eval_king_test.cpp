// King safety: shelter, storm and open files around the king, the base
// danger count, and the king-attack formula.
#include "eval_test_util.h"

using namespace evaltest;

namespace {

// The white king's cover, seen by black as attacker (black has a queen and
// at least 10 points of pieces in every position here).
TEST(EvalKingSafety, WhiteKingCover) {
    struct {
        const char* fen;
        const char* why;
        int shelter;
        int danger;
    } cases[] = {
        {"r2q2k1/5ppp/8/8/8/8/5PPP/R2Q2K1 w - -", "full shelter f2 g2 h2", -90, 0},
        {"r2q2k1/5ppp/8/8/8/6P1/5P1P/R2Q2K1 w - -", "g-pawn on g3: cover 7, f2 stands", -60, 0},
        {"r2q2k1/5ppp/8/8/8/8/PPP5/R2Q2K1 w - -", "no shelter pawn: holes 7", 40, 7},
        {"r2qk3/3ppp2/8/8/8/8/3PPP2/R2QK3 w - -", "king on e1: no shelter, file e counts 4", 0, 4},
        {"r2q2k1/5ppp/8/8/8/7p/5PPP/R2Q2K1 w - -", "h3 attacks g2 next to the king", -90, 1},
        {"1k1r3q/ppp5/8/7p/6p1/8/5PPP/3R2K1 w - -", "storm g4 h5 on opposite wings: 32 + 24", -34, 0},
        {"3r1k1q/ppp5/8/7p/6p1/8/5PPP/3R2K1 w - -", "the same on one wing: no storm", -90, 0},
        // 40 + 3 x 40 does not fit a byte
        {"1k1r3q/ppp5/8/8/8/5ppp/8/3R2K1 w - -", "bare king, storm on all three files", 160, 10},
        {"1k1r3q/ppp5/8/8/8/8/8/3R2K1 w - -", "bare king, no pawn near: open files", 40 + 20 + 20, 7},
    };
    for (const auto& c : cases) {
        EVAL_TERMS t = terms(c.fen);
        ASSERT_EQ(t.attack[black], 1) << c.why;
        EXPECT_EQ(t.shelter[black], c.shelter) << c.why;
        const PAWNREC rec = pawn_facts(c.fen);
        EXPECT_EQ(rec.shelter[black], c.shelter) << c.why;
        EXPECT_EQ(rec.king_danger[black], c.danger) << c.why;
        EXPECT_EQ(rec.cover_done[black], 1) << c.why;
    }
}

TEST(EvalKingSafety, BlackKingCoverMirrorsWhite) {
    EVAL_TERMS t = terms("r2q2k1/5p1p/6p1/8/8/8/5PPP/R2Q2K1 w - -");
    EXPECT_EQ(t.shelter[white], -60);
    EXPECT_EQ(t.shelter[black], -90);
}

TEST(EvalKingSafety, NoQueenOrTooFewPiecesMeansNoKingSafety) {
    for (const char* fen : {"r5k1/5ppp/8/8/8/8/5PPP/R5K1 w - -",      // no queens
                            "3q2k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - -"}) {  // queens alone: 9 points
        EVAL_TERMS t = terms(fen);
        for (int c = white; c <= black; c++) {
            EXPECT_EQ(t.attack[c], 0) << fen;
            EXPECT_EQ(t.shelter[c], 0) << fen;
            EXPECT_EQ(t.tropism[c], 0) << fen;
            EXPECT_EQ(t.king_attack[c], 0) << fen;
        }
    }
}

TEST(EvalKingSafety, KingAttack) {
    struct {
        const char* fen;
        const char* why;
        int tropism, attackers, weight, danger, score;
    } cases[] = {
        // queen e7 hits f6 f7 f8 at distance 2; e6 attacks f7, no g-pawn
        {"6k1/4Qp1p/4P3/8/8/8/8/R6K w - -", "lone queen", 20, 1, 12, 5, 40},
        // knight h5 adds g7 f6 at distance 3: T = 8 x (30 + 18 x 19) = 2976, half of T / 16
        {"6k1/4Qp1p/4P3/7N/8/8/8/R6K w - -", "queen and knight", 30, 2, 14, 5, 93},
    };
    for (const auto& c : cases) {
        EVAL_TERMS t = terms(c.fen);
        ASSERT_EQ(t.attack[white], 1) << c.why;
        EXPECT_EQ(t.tropism[white], c.tropism) << c.why;
        EXPECT_EQ(t.attackers[white], c.attackers) << c.why;
        EXPECT_EQ(t.weight[white], c.weight) << c.why;
        EXPECT_EQ(pawn_facts(c.fen).king_danger[white], c.danger) << c.why;
        EXPECT_EQ(t.king_attack[white], c.score) << c.why;
    }
}

// Rook file tropism: twice on a file without pawns, once with enemy pawns
// only, half with own pawns only, nothing otherwise.
TEST(EvalKingSafety, RookFileTropism) {
    struct {
        const char* fen;
        int tropism;   // rook on g1 far from the king: piece tropism 0, file distance 0
    } cases[] = {
        {"6k1/8/8/8/8/8/8/Q5RK w - -", 50},
        {"6k1/6p1/8/8/8/8/8/Q5RK w - -", 25},
        {"6k1/8/8/8/8/8/6P1/Q5RK w - -", 12},
        {"6k1/6p1/8/8/8/8/6P1/Q5RK w - -", 0},
    };
    for (const auto& c : cases) {
        EVAL_TERMS t = terms(c.fen);
        ASSERT_EQ(t.attack[white], 1) << c.fen;
        // the queen on a1 is 7 away: no tropism of its own
        EXPECT_EQ(t.tropism[white], c.tropism) << c.fen;
    }
}

}  // namespace

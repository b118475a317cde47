// The win/draw/loss model over a table of materials: the three chances make
// the whole, a score and its negation swap win and loss, and the chance of a
// win never falls as the score rises.
#include <gtest/gtest.h>

#include "board_helpers.h"
#include "eval/wdl.h"

TEST(EvalWdl, SumSymmetryAndMonotony) {
    // bare kings, below, inside and past the fitted range of material, the start
    const int materials[] = {0, 4, 10, 17, 30, 45, 58, 70, 78, 90};
    for (int m : materials) {
        WDL last = wdl_of(-4000, m);
        for (int s = -4000; s <= 4000; s++) {
            const WDL w = wdl_of(s, m), mirror = wdl_of(-s, m);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << "material " << m << " score " << s;
            ASSERT_GE(w.win, 0);
            ASSERT_GE(w.draw, 0);
            ASSERT_GE(w.loss, 0);
            ASSERT_EQ(w.win, mirror.loss) << "material " << m << " score " << s;
            ASSERT_EQ(w.draw, mirror.draw);
            ASSERT_GE(w.win, last.win) << "material " << m << " score " << s;
            ASSERT_LE(w.loss, last.loss) << "material " << m << " score " << s;
            last = w;
        }
        // level is a draw more than anything, a rook up wins more than it loses, far ahead is all but won
        EXPECT_GT(wdl_of(0, m).draw, wdl_of(0, m).win) << m;
        EXPECT_GT(wdl_of(500, m).win, 5 * wdl_of(500, m).loss) << m;
        EXPECT_GE(wdl_of(2500, m).win, 950) << m;
    }
}

TEST(EvalWdl, MaterialCountsBothSides) {
    struct Case {
        const char* fen;
        int material;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", 0},
        {"8/5q2/4k3/8/2B5/3K1N2/6P1/8 w - - 0 1", 9 + 3 + 3 + 1},
        {"3rr1k1/8/8/8/8/8/8/R3K3 b - - 0 1", 15},
    };
    for (const Case& c : cases) EXPECT_EQ(wdl_material(*board_test::make_position(c.fen)), c.material) << c.fen;
}

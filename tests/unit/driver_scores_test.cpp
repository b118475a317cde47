#include <gtest/gtest.h>

#include "driver/scores.h"

// xboard counts mates in moves, not plies, with its own offset.
TEST(DriverScores, XboardMateForm) {
    struct Case { int score, shown; };
    const Case cases[] = {
        {20000 - 80, 100001},      // mate in one: the mated node at ply 1
        {20000 - 160, 100002},     // mate in two: the mated node at ply 3
        {-(20000 - 80), -100001},  // mated after our reply
        {-(20000 - 160), -100002}, // mated on our second move's reply
        {17440, 17440}, {-17440, -17440}, {17441, 100032}, {0, 0}, {-35, -35},
    };
    for (const Case& c : cases) EXPECT_EQ(xboard_score(c.score), c.shown) << c.score;
}

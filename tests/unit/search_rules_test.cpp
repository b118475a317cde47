// The numeric rules the search runs on: depths, margins, windows, mate scores.
#include <gtest/gtest.h>

#include <vector>

#include "search/rules.h"
#include "search/sort.h"

using namespace rules;

TEST(SearchRules, NullMoveReplyDepth) {
    struct Case { int depth, margin, expected; };
    const Case cases[] = {
        {40, 70, 14},    // 40 - 12 - 10 - 4
        {40, 0, 18},
        {40, 31, 18},
        {40, 32, 16},
        {40, 127, 12},   // 2 * (127 div 32) = 6
        {40, 128, 12},   // above 127: the fixed 6
        {40, 5000, 12},
        {32, 64, 8},
        {8, 0, -6},      // the smallest depth that tries it: straight to quiescence
    };
    for (const Case& c : cases)
        EXPECT_EQ(null_move_depth(c.depth, c.margin), c.expected) << c.depth << " " << c.margin;
    // passing at ply 3 and being mated at once: the mated node is at ply 5
    EXPECT_EQ(null_mate_threat_score(3), mated_score(5));
}

TEST(SearchRules, InternalIterativeDeepening) {
    using enum NodeType;
    struct Case { int use; NodeType type; unsigned hash_move; int depth; bool applies; };
    const Case cases[] = {
        {1, PV, 0, 24, true},  {1, CUT, 0, 24, true},  {1, ALL, 0, 24, false},   // never at ALL nodes
        {1, PV, 0x1234, 24, false},                                            // never with a hash move
        {1, PV, 0, 23, false}, {0, PV, 0, 40, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iid_applies(c.use, c.type, c.hash_move, c.depth), c.applies) << int(c.type) << " " << c.depth;
    EXPECT_EQ(iid_depth(24, PV), 16);   // PV node: two plies less
    EXPECT_EQ(iid_depth(24, CUT), 8);   // elsewhere four
}

TEST(SearchRules, LateMoveReductionTable) {
    struct Case { int n, d0; bool pv; int expected; };
    const Case cases[] = {
        // a CUT node of depth 40: child depth 36
        {1, 36, false, 0}, {2, 36, false, 4}, {3, 36, false, 4}, {4, 36, false, 8},
        {15, 36, false, 8}, {16, 36, false, 12}, {23, 36, false, 12}, {24, 36, false, 20},
        {31, 36, false, 20}, {32, 36, false, 28}, {60, 36, false, 28},
        // PV nodes need the eighth move for the second step
        {4, 36, true, 4}, {7, 36, true, 4}, {8, 36, true, 8},
        // shallow children take only what their depth allows
        {10, 4, false, 0}, {10, 5, false, 4}, {10, 8, false, 4}, {10, 9, false, 8},
        {40, 23, false, 8}, {40, 24, false, 12}, {40, 28, false, 20}, {40, 35, false, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lmr_reduction(c.n, c.d0, c.pv), c.expected) << "n=" << c.n << " d0=" << c.d0 << " pv=" << c.pv;
}

// lmr_log: nothing for the first move or a one-ply child, more for later
// moves and deeper children, a ply less at PV nodes, and always a ply left.
TEST(SearchRules, LogarithmicReductions) {
    EXPECT_EQ(log_reduction(1, 40, false), 0);
    EXPECT_EQ(log_reduction(10, 4, false), 0);
    EXPECT_EQ(log_reduction(2, 8, false), 3);         // 0.75 + ln 2 * ln 2 / 2.25 plies
    EXPECT_EQ(log_reduction(20, 40, false), 15);      // 0.75 + ln 10 * ln 20 / 2.25 plies
    EXPECT_EQ(log_reduction(20, 40, true), 11);
    EXPECT_EQ(log_reduction(63, 8, false), 4);        // a two-ply child keeps one ply
    EXPECT_EQ(log_reduction(200, 400, false), log_reduction(63, 252, false));   // beyond the table
    for (int d0 = 5; d0 < 120; d0 += 3)
        for (int n = 2; n < 70; n++) {
            const int r = log_reduction(n, d0, false);
            EXPECT_LE(r, d0 - PLY);
            EXPECT_GE(r, log_reduction(n - 1, d0, false));
            EXPECT_GE(r, log_reduction(n, d0, true));
        }
    EXPECT_EQ(qcheck_depth(1, false), 4);
    EXPECT_EQ(qcheck_depth(1, true), 8);
    EXPECT_EQ(qcheck_depth(0, false), 0);
}

TEST(SearchRules, Margins) {
    // razoring / static null move by node depth, with the default futility margin
    struct Case { int depth, expected; };
    const Case razor[] = {{4, 125}, {7, 125}, {1, 175}, {3, 175}, {8, 175}, {11, 175},
                          {12, 325}, {15, 325}, {16, 575}};
    for (const Case& c : razor) EXPECT_EQ(razor_margin(c.depth, 125), c.expected) << c.depth;
    EXPECT_EQ(razor_margin(12, 200), 400);

    // futility of a late quiet move: margin, parent plies, moves so far
    EXPECT_EQ(futility_move_margin(125, 3, 5), 325);     // max(93, 325)
    EXPECT_EQ(futility_move_margin(125, 1, 10), 31);     // the quarter-margin floor
    EXPECT_EQ(futility_move_margin(125, 7, 1), 865);
    EXPECT_EQ(futility_move_margin(0, 3, 5), 0);
}

TEST(SearchRules, AspirationWidening) {
    // fail lows after the +-10 window: s - 15, s - 22, ... and never beyond s - 200
    std::vector<int> steps;
    int delta = ASPIRATION_START;
    for (int i = 0; i < 10; i++) steps.push_back(delta = widen_delta(delta));
    EXPECT_EQ(steps, (std::vector<int>{15, 22, 33, 49, 73, 109, 163, 200, 200, 200}));
}

TEST(SearchRules, MateScores) {
    EXPECT_EQ(mated_score(0), -19960);
    EXPECT_EQ(mated_score(3), -19840);

    // a node at ply 3 cannot beat alpha above 20000 - 120
    EXPECT_FALSE(mate_distance_cut(19880, 3));
    EXPECT_TRUE(mate_distance_cut(19881, 3));
    EXPECT_FALSE(mate_distance_cut(-20000, 0));

    struct Case { int score, shown; };
    const Case cases[] = {
        {20000 - 160, 9996},     // mate in two: the mated side's node at ply 3
        {20000 - 80, 9998},      // mate in one: the mated node at ply 1
        {-(20000 - 80), -9998},  // mated after our reply
        {17440, 17440}, {-17440, -17440}, {17441, 9937}, {35, 35}, {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(display_score(c.score), c.shown) << c.score;
}

// The order of equal keys decides which move is searched first, so it is part
// of the node counts: a place takes the first strictly greatest entry.
TEST(SearchRules, SelectSortOrderAndTies) {
    struct Case {
        std::vector<int> keys;
        int places;
        std::vector<int> order;   // original index at each place afterwards
    };
    const Case cases[] = {
        {{1, 2, 3}, 3, {2, 1, 0}},
        {{1, 5, 5, 3}, 4, {1, 2, 3, 0}},      // the first of equals comes first
        {{1, 1, 2}, 3, {2, 1, 0}},            // the swap carries entry 0 past entry 1
        {{4, 9, 7, 9, 1}, 2, {1, 3, 2, 0, 4}},   // only two places filled
        {{3}, 3, {0}},
        {{}, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> keys = c.keys, ids(c.keys.size());
        for (size_t i = 0; i < ids.size(); i++) ids[i] = int(i);
        select_sort(int(keys.size()), c.places, [&](int a, int b) { return keys[a] > keys[b]; },
                    [&](int a, int b) {
                        std::swap(keys[a], keys[b]);
                        std::swap(ids[a], ids[b]);
                    });
        EXPECT_EQ(ids, c.order) << "places " << c.places << " size " << c.keys.size();
    }
}

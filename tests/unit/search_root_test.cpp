// The root search on real positions: answers without search, mates against an
// independent mate finder, tactics, depth limits and determinism.
#include <cstring>

#include "search_test_util.h"

using namespace searchtest;
using namespace rules;

class RootSearchTest : public SearchTest {};

TEST_F(RootSearchTest, NoChoiceToMake) {
    // mate and stalemate: no move
    EXPECT_EQ(search("6k1/6Q1/6K1/8/8/8/8/8 b - - 0 1", 6), 0u);
    EXPECT_EQ(search("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 6), 0u);
    // a single legal move is played without a search
    const u32 m = search("1r5k/8/8/8/8/P7/7r/K7 w - - 0 1", 6);
    EXPECT_EQ(m_from(m), A3);
    EXPECT_EQ(m_to(m), A4);
    EXPECT_EQ(main_searcher->nodes, 0u);
}

TEST_F(RootSearchTest, FindsShortestMates) {
    struct Case { const char* fen; int moves; };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 1},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
        {"8/8/8/8/8/4N3/3N4/K1k5 w - - 0 1", 1},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
        {"8/8/8/8/2n5/8/b7/k1K1B3 w - - 0 1", 2},
        {"2k5/8/3K4/8/8/8/8/7R w - - 0 1", 2},
        {"8/8/k7/7R/8/8/8/4K1R1 w - - 0 1", 3},
        {"4k1r1/8/8/8/7r/K7/8/8 b - - 0 1", 3},
    };
    for (const Case& c : cases) {
        SEARCHER& s = position(c.fen);
        ASSERT_TRUE(mates_in(s, c.moves)) << c.fen;
        ASSERT_FALSE(mates_in(s, c.moves - 1)) << c.fen;
        // pruning near the leaves can hide a mate from a search just deep enough: a few plies more
        const u32 m = search(c.fen, 2 * c.moves + 5);
        // the mated side's node is at ply 2n - 1
        EXPECT_EQ(root_score(), 20000 - 40 * 2 * c.moves) << c.fen;
        EXPECT_EQ(display_score(root_score()), 10000 - 2 * c.moves) << c.fen;
        SEARCHER& t = position(c.fen);
        EXPECT_TRUE(mating_move(t, m, c.moves)) << c.fen;
    }
}

TEST_F(RootSearchTest, DepthLimitAndDeterminism) {
    const char* fen = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9";
    const u32 first = search(fen, 7);
    const u64 nodes = main_searcher->nodes;
    EXPECT_EQ(search_run.search_depth, 7);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(search(fen, 7), first);
    EXPECT_EQ(main_searcher->nodes, nodes) << "one thread at a fixed depth repeats itself exactly";
}

TEST_F(RootSearchTest, FindsTactics) {
    // positions of the Win At Chess suite that a shallow search solves
    struct Case { const char* fen; const char* best; };
    const Case cases[] = {
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -", "Qg6"},
        {"5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - -", "Rg3"},
        {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -", "Qxh7+"},
        {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - -", "Qc4+"},
    };
    for (const Case& c : cases) {
        const u32 played = search(c.fen, 9);
        SEARCHER& s = position(c.fen);
        u32 best = 0;
        char text[16];
        snprintf(text, sizeof text, "%s", c.best);
        ASSERT_TRUE(s.pos.san_mov(best, text)) << c.best;
        EXPECT_EQ(played, best) << c.fen;
    }
}

TEST_F(RootSearchTest, SearchSettingsAreReadAndKeepItSound) {
    // the options change the tree, and the search still finds what it must
    const char* middlegame = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9";
    const char* mate_in_three = "8/8/k7/7R/8/8/8/4K1R1 w - - 0 1";
    const char* tactic = "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -";
    search(middlegame, 9);
    const u64 baseline = main_searcher->nodes;

    // value null: the setting is the parallel mode
    struct Setting { const char* name; int* value; int set; bool changes_tree; SmpMode mode = SmpMode::YBW; };
    const Setting settings[] = {
        {"use_iid 0", &search_params.use_iid, 0, true},
        {"use_singular 1", &search_params.use_singular, 1, true},
        {"singular_margin 0", &search_params.singular_margin, 0, false},
        {"futility_margin 0", &search_params.futility_margin, 0, true},
        {"futility_margin 400", &search_params.futility_margin, 400, true},
        {"smp_type 1 (ABDADA on one thread)", nullptr, 0, false, SmpMode::ABDADA},
        {"smp_type 2 (shared table on one thread)", nullptr, 0, false, SmpMode::SHT},
    };
    for (const Setting& s : settings) {
        const int saved = s.value ? *s.value : 0;
        if (s.value) *s.value = s.set;
        else search_params.smp_mode = s.mode;
        search(middlegame, 9);
        if (s.changes_tree) {
            EXPECT_NE(main_searcher->nodes, baseline) << s.name;
        }
        search(mate_in_three, 11);
        EXPECT_EQ(root_score(), 20000 - 40 * 6) << s.name;
        const u32 played = search(tactic, 9);
        EXPECT_EQ(m_from(played), H6) << s.name;
        EXPECT_EQ(m_to(played), H7) << s.name;
        if (s.value) *s.value = saved;
        else search_params.smp_mode = SmpMode::YBW;
    }
}

// Playing levels: the pick among the root lines keeps to the level's bounds,
// and a search at the lowest level never gives a queen away where a safe
// move exists.
#include <algorithm>
#include <set>

#include "search/level.h"
#include "search_test_util.h"

using namespace searchtest;

TEST(SearchLevelPick, KeepsWithinTheLevelsLoss) {
    struct Case {
        int scores[LEVEL_LINES];
    };
    // close lines, one far behind, a cliff after the best, losing lines
    const Case cases[] = {{{30, 20, 10, 0}}, {{50, 40, -400, -900}}, {{0, -600, -700, -800}},
                          {{-200, -220, -900, -2000}}, {{15, 15, 15, 15}}};
    const int levels[] = {LEVEL_ELO_MIN, 1500, 2000, 2200, LEVEL_ELO_MAX};
    for (int elo : levels)
        for (const Case& c : cases) {
            int taken[LEVEL_LINES] = {};
            for (u64 r = 0; r < 4000; r++) taken[level_pick(c.scores, LEVEL_LINES, elo, level_mix(r))]++;
            for (int k = 0; k < LEVEL_LINES; k++) {
                if (c.scores[0] - c.scores[k] > level_max_loss(elo)) {
                    EXPECT_EQ(taken[k], 0) << elo << " line " << k;
                }
                // a worse line is never likelier than the best
                if (c.scores[k] < c.scores[0]) {
                    EXPECT_GT(taken[0], taken[k]) << elo << " line " << k;
                }
            }
        }
    // the lowest level errs among close lines, the highest never does
    const int close[LEVEL_LINES] = {30, 20, 10, 0};
    int lowest_errors = 0, highest_errors = 0;
    for (u64 r = 0; r < 1000; r++) {
        lowest_errors += level_pick(close, LEVEL_LINES, LEVEL_ELO_MIN, level_mix(r)) != 0;
        highest_errors += level_pick(close, LEVEL_LINES, LEVEL_ELO_MAX, level_mix(r)) != 0;
    }
    EXPECT_GT(lowest_errors, 300);
    EXPECT_EQ(highest_errors, 0);
    // a mate found is played at every level
    const int mate[LEVEL_LINES] = {rules::MATE_DISPLAY_LIMIT + 100, 300, 290, 280};
    for (u64 r = 0; r < 1000; r++) ASSERT_EQ(level_pick(mate, LEVEL_LINES, LEVEL_ELO_MIN, level_mix(r)), 0);
}

TEST(SearchLevelPick, NodesGrowWithTheLevel) {
    for (int elo = LEVEL_ELO_MIN; elo < LEVEL_ELO_MAX; elo += 10) {
        ASSERT_LT(level_nodes(elo), level_nodes(elo + 10)) << elo;
        ASSERT_GE(level_max_loss(elo), level_max_loss(elo + 10)) << elo;
    }
}

class SearchLevelTest : public SearchTest {
protected:
    // the move of a search at the level, as the protocols run it
    u32 level_move(const char* fen, int elo, u64 seed) {
        search_run.chess_clock.max_sd = 64;
        search_run.chess_clock.max_st = 16777216;
        search_run.chess_clock.infinite = 1;
        search_run.chess_clock.max_nodes = level_nodes(elo);
        search_run.multi_pv = LEVEL_LINES;
        search_run.level = {elo, level_mix(seed)};
        PROCESSOR::clear_hash_tables();
        const u32 move = position(fen).find_best(silent_reporter);
        search_run.chess_clock.max_nodes = 0;
        search_run.multi_pv = 1;
        search_run.level = PLAY_LEVEL();
        return move;
    }
    // the score of a move by a full-strength search with it the only root
    // move (searched as in an analysis, where a lone move is searched too)
    int referee(const char* fen, u32 move) {
        const int analysis = SEARCHER::analysis_mode;
        SEARCHER::analysis_mode = 1;
        search_run.search_moves_count = 1;
        search_run.search_moves[0] = move;
        search(fen, 8);
        search_run.search_moves_count = 0;
        SEARCHER::analysis_mode = analysis;
        return root_score();
    }
};

TEST_F(SearchLevelTest, LowestLevelKeepsItsQueen) {
    const char* const fens[] = {
        // the queen attacked by a pawn, a knight, a bishop
        "rnbqkbnr/pppp1ppp/8/4p3/3Q4/8/PPP1PPPP/RNB1KBNR w KQkq - 0 3",
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P2Q/2N5/PPPP1PPP/R1B1KBNR w KQkq - 4 4",
        "rn1qkbnr/ppp1pppp/8/3p4/6b1/3P1Q2/PPP1PPPP/RNB1KBNR w KQkq - 2 3",
        // a free queen to take
        "rnb1kbnr/ppp1pppp/8/3q4/8/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 4",
        "r1b1kbnr/pppp1ppp/2n5/4p3/2B1P2q/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    };
    for (const char* fen : fens) {
        std::set<u32> played;
        for (u64 seed = 1; seed <= 40; seed++) played.insert(level_move(fen, LEVEL_ELO_MIN, seed));
        ASSERT_FALSE(played.count(0)) << fen;
        search(fen, 8);
        const int best = root_score();
        for (u32 move : played) {
            char text[16];
            mov_str(move, text);
            EXPECT_LT(best - referee(fen, move), 600) << fen << " plays " << text;
        }
    }
}

TEST_F(SearchLevelTest, SameSeedSameMoves) {
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    std::set<u32> moves;
    for (u64 seed = 1; seed <= 20; seed++) {
        const u32 move = level_move(fen, LEVEL_ELO_MIN, seed);
        EXPECT_EQ(level_move(fen, LEVEL_ELO_MIN, seed), move) << seed;
        moves.insert(move);
    }
    // and other seeds, other moves
    EXPECT_GT(moves.size(), 1u);
}

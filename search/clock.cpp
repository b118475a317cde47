// The two budgets the time control gives each timed search: the time it
// aims at and the time it must never pass.
#include <algorithm>

#include "base/output.h"
#include "search/thread.h"
#include "search/clock.h"

namespace {
constexpr double LOW_TIME_SHARE = 0.7;  // share of the clock used below the reserve
constexpr double SAFETY_FACTOR = 0.95;  // unless this move reaches the control
constexpr int SUDDEN_DEATH_INC_MOVES = 35;
constexpr int SUDDEN_DEATH_MOVES = 40;
constexpr i64 TIME_BOUND = i64(1) << 30;   // the clock's arguments are kept within it too
}

void CHESS_CLOCK::set_stime(int hply) {
    const bool quiet = SEARCHER::pv_print_style == 1;
    if (max_st != NO_TIME_LIMIT) {
        search_time = maximum_time = overhead ? std::max(max_st - overhead, 1) : max_st;
        if (!quiet) print("[st = %dms, mt = %dms , hply = %d]\n", int(search_time), int(maximum_time), hply);
        return;
    }
    if (max_sd != NO_DEPTH_LIMIT) {
        search_time = maximum_time = NO_TIME_LIMIT;
        if (!quiet) print("[sd = %d , hply = %d]\n", max_sd, hply);
        return;
    }
    int t = p_time > reserve ? p_time - reserve : int(p_time * LOW_TIME_SHARE);
    // pondering searches for the opponent's likely move: a quarter will do
    if (pondering) t /= 4;
    int moves_left;
    // a negative count of moves per control means nothing: the whole game
    if (moves_to_go > 0 || mps > 0) {
        // the front end counts the control from the moves of this game, not
        // from the move number of a set-up position
        const int played = std::max(hply - setup_hply(), 0) / 2;
        moves_left = moves_to_go > 0 ? moves_to_go : mps - (played % mps);
        search_time = t / moves_left;
        if (moves_left == 1) maximum_time = t;
        else if (moves_left == 2) maximum_time = 3 * t / 4;
        else if (moves_left == 3) maximum_time = 2 * t / 3;
        else if (moves_left <= 8) maximum_time = t / 4;
        else maximum_time = t / 2;
        if (moves_left != 1) search_time = int(search_time * SAFETY_FACTOR);
    } else if (inc) {
        search_time = inc + t / SUDDEN_DEATH_INC_MOVES;
        maximum_time = t / 2;
        moves_left = SUDDEN_DEATH_INC_MOVES;
    } else {
        search_time = t / SUDDEN_DEATH_MOVES;
        maximum_time = t / 4;
        moves_left = SUDDEN_DEATH_MOVES;
    }
    // the first search of a position has no hash table or history to help it;
    // doubled in a wider type, since a huge clock would overflow an int
    if (SEARCHER::first_search) search_time = int(std::clamp(2 * i64(search_time), -TIME_BOUND, TIME_BOUND));
    if (time_usage != 100) {
        // never past what the clock holds beyond its reserve
        search_time = int(std::min<i64>(i64(search_time) * time_usage / 100, t));
        maximum_time = int(std::min<i64>(i64(maximum_time) * time_usage / 100, t));
    }
    if (overhead) {
        search_time = std::max(search_time - overhead, 1);
        maximum_time = std::max(maximum_time - overhead, 1);
    }
    if (!quiet)
        print("[st = %dms, mt = %dms , hply = %d , moves_left %d]\n", int(search_time), int(maximum_time), hply,
              moves_left);
}

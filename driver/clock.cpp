// The time control and the two budgets it gives each timed search.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

#include "base/output.h"
#include "board/searcher.h"
#include "driver/interp.h"

namespace {
constexpr int NO_TIME_LIMIT = 16777216;
constexpr int NO_DEPTH_LIMIT = 64;
constexpr int CLOCK_RESERVE = 1500;     // ms kept back against lag
constexpr double LOW_TIME_SHARE = 0.7;  // share of the clock used below the reserve
constexpr double SAFETY_FACTOR = 0.95;  // unless this move reaches the control
constexpr int SUDDEN_DEATH_INC_MOVES = 35;
constexpr int SUDDEN_DEATH_MOVES = 40;
constexpr i64 TIME_BOUND = i64(1) << 30;   // the clock's arguments are kept within it too
constexpr int MIN_TIME_USAGE = 10;
constexpr int MAX_TIME_USAGE = 400;
}

void CHESS_CLOCK::set_stime(int hply) {
    const bool quiet = SEARCHER::pv_print_style == 1;
    if (max_st != NO_TIME_LIMIT) {
        search_time = maximum_time = overhead ? std::max(max_st - overhead, 1) : max_st;
        if (!quiet) print("[st = %dms, mt = %dms , hply = %d]\n", search_time, maximum_time, hply);
        return;
    }
    if (max_sd != NO_DEPTH_LIMIT) {
        search_time = maximum_time = NO_TIME_LIMIT;
        if (!quiet) print("[sd = %d , hply = %d]\n", max_sd, hply);
        return;
    }
    int t = p_time > CLOCK_RESERVE ? p_time - CLOCK_RESERVE : int(p_time * LOW_TIME_SHARE);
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
        print("[st = %dms, mt = %dms , hply = %d , moves_left %d]\n", search_time, maximum_time, hply,
              moves_left);
}

OUTCOME on_st(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    // below the value that means no limit
    double seconds;
    if (!real_value(t, 1, 0, (NO_TIME_LIMIT - 1) / 1000, seconds)) return GO_ON;
    if (seconds <= 0) {
        bad_value(t, 1);
        return GO_ON;
    }
    SEARCHER::chess_clock.max_st = std::max(1, int(std::lround(seconds * 1000)));
    SEARCHER::chess_clock.max_sd = NO_DEPTH_LIMIT;
    return GO_ON;
}

OUTCOME on_time_usage(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    char* end;
    const long v = strtol(t[1], &end, 10);
    if (*end || end == t[1] || v < MIN_TIME_USAGE || v > MAX_TIME_USAGE) {
        print("Error (time_usage takes a percent from %d to %d): %s\n", MIN_TIME_USAGE, MAX_TIME_USAGE, t[1]);
        return GO_ON;
    }
    SEARCHER::chess_clock.time_usage = int(v);
    return GO_ON;
}

OUTCOME on_sd(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int depth;
    if (!int_value(t, 1, 1, NO_DEPTH_LIMIT, depth)) return GO_ON;
    SEARCHER::chess_clock.max_sd = depth;
    SEARCHER::chess_clock.max_st = NO_TIME_LIMIT;
    return GO_ON;
}

// a clock's time in ms must stay far below int's end: budgets add and double it
constexpr long long MAX_CLOCK_MS = 1LL << 30;

// "m" or "m:ss" minutes of a time control, in ms
static bool base_time(char** t, int k, int& ms) {
    const char* text = t[k];
    const char* colon = strchr(text, ':');
    if (!colon) {
        double minutes;
        if (!real_value(t, k, 0, double(MAX_CLOCK_MS) / 60000, minutes)) return false;
        ms = int(std::llround(minutes * 60000));
        return true;
    }
    const std::string m(text, colon), sec(colon + 1);
    const bool digits = !m.empty() && !sec.empty() && m.size() <= 6 && sec.size() <= 2 &&
                        m.find_first_not_of("0123456789") == std::string::npos &&
                        sec.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(sec) > 59) return bad_value(t, k);
    const long long v = std::stoll(m) * 60000 + std::stoll(sec) * 1000;
    if (v > MAX_CLOCK_MS) return bad_value(t, k);
    ms = int(v);
    return true;
}

OUTCOME on_level(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 3)) return missing_argument(t, used);
    used = 4;
    int mps = 0, base = 0;
    double inc;
    if (!int_value(t, 1, 0, 100000, mps) || !base_time(t, 2, base) ||
        !real_value(t, 3, 0, double(MAX_CLOCK_MS) / 1000, inc))
        return GO_ON;
    CHESS_CLOCK& c = SEARCHER::chess_clock;
    c.mps = mps;
    c.p_time = base;
    c.inc = int(std::llround(inc * 1000));
    c.o_time = c.p_time;
    c.max_st = NO_TIME_LIMIT;
    c.max_sd = NO_DEPTH_LIMIT;
    return GO_ON;
}

OUTCOME on_time(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int cs;
    if (int_value(t, 1, 0, MAX_CLOCK_MS / 10, cs)) SEARCHER::chess_clock.p_time = cs * 10;
    return GO_ON;
}

OUTCOME on_otim(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int cs;
    if (int_value(t, 1, 0, MAX_CLOCK_MS / 10, cs)) SEARCHER::chess_clock.o_time = cs * 10;
    return GO_ON;
}

// The clock commands: the time control and the limits of a search.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

#include "base/output.h"
#include "search/run.h"
#include "search/thread.h"
#include "driver/interp.h"
#include "search/clock.h"

// Turns the arguments of the time commands into limits and clock times in search_run.chess_clock,
// the state these handlers share. A handler checks its argument count, reports the tokens it used,
// and stores values only once they have all parsed. st and sd each lift the other's limit and
// level lifts both, so the last one given wins; time and otim leave those limits alone.
OUTCOME on_st(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    // Set before parsing, so a rejected value is still skipped and not run as the next command.
    used = 2;
    // below the value that means no limit
    double seconds;
    if (!real_value(t, 1, 0, (NO_TIME_LIMIT - 1) / 1000, seconds)) return GO_ON;
    // real_value's bounds are inclusive, so zero gets this far.
    if (seconds <= 0) {
        bad_value(t, 1);
        return GO_ON;
    }
    // 0.0004 seconds rounds to 0 ms and is raised to 1.
    search_run.chess_clock.max_st = std::max(1, int(std::lround(seconds * 1000)));
    search_run.chess_clock.max_sd = NO_DEPTH_LIMIT;
    return GO_ON;
}

OUTCOME on_sd(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int depth;
    if (!int_value(t, 1, 1, NO_DEPTH_LIMIT, depth)) return GO_ON;
    search_run.chess_clock.max_sd = depth;
    // With depth equal to NO_DEPTH_LIMIT, neither limit remains.
    search_run.chess_clock.max_st = NO_TIME_LIMIT;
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
    // The length caps keep stoi and stoll from throwing; "5:3" is valid and means 5 minutes 3
    // seconds.
    const bool digits = !m.empty() && !sec.empty() && m.size() <= 6 && sec.size() <= 2 &&
                        m.find_first_not_of("0123456789") == std::string::npos &&
                        sec.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(sec) > 59) return bad_value(t, k);
    const long long v = std::stoll(m) * 60000 + std::stoll(sec) * 1000;
    // Checked while still long long: 999999 minutes would not fit an int.
    if (v > MAX_CLOCK_MS) return bad_value(t, k);
    ms = int(v);
    return true;
}

OUTCOME on_level(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 3)) return missing_argument(t, used);
    used = 4;
    int mps = 0, base = 0;
    double inc;
    // "40 5:30 2" gives mps 40, base 330000 and, below, inc 2000.
    if (!int_value(t, 1, 0, 100000, mps) || !base_time(t, 2, base) ||
        !real_value(t, 3, 0, double(MAX_CLOCK_MS) / 1000, inc))
        return GO_ON;
    CHESS_CLOCK& c = search_run.chess_clock;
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
    // The bound is in centiseconds, so the product stays within MAX_CLOCK_MS.
    if (int_value(t, 1, 0, MAX_CLOCK_MS / 10, cs)) search_run.chess_clock.p_time = cs * 10;
    return GO_ON;
}

OUTCOME on_otim(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int cs;
    if (int_value(t, 1, 0, MAX_CLOCK_MS / 10, cs)) search_run.chess_clock.o_time = cs * 10;
    return GO_ON;
}

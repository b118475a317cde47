// The time control and the budgets of the current search: the driver's
// clock commands set it, set_stime (clock.cpp) turns it into the budgets,
// and the search threads read it.
#pragma once

#include <atomic>

#include "base/types.h"

// An int the driver sets and search threads read; a copy takes its value.
struct SHARED_INT {
    std::atomic<int> value{0};
    SHARED_INT() = default;
    SHARED_INT(const SHARED_INT& o) : value(o.value.load()) {}
    SHARED_INT& operator=(const SHARED_INT& o) {
        value = o.value.load();
        return *this;
    }
    SHARED_INT& operator=(int v) {
        value = v;
        return *this;
    }
    SHARED_INT& operator+=(int v) { return *this = int(*this) + v; }
    SHARED_INT& operator*=(int v) { return *this = int(*this) * v; }
    SHARED_INT& operator/=(int v) { return *this = int(*this) / v; }
    operator int() const { return value.load(std::memory_order_relaxed); }
};

// the clock's values that mean no limit on time (ms) or depth
constexpr int NO_TIME_LIMIT = 16777216;
constexpr int NO_DEPTH_LIMIT = 64;

struct CHESS_CLOCK {
    int mps = 10;
    int inc = 0;
    int p_time = 60000;
    int o_time = 60000;
    int max_st = NO_TIME_LIMIT;
    int max_sd = NO_DEPTH_LIMIT;
    // set by the driver, read by the search threads: a ponder hit gives the
    // running search its budgets
    SHARED_INT search_time;
    SHARED_INT maximum_time;
    SHARED_INT infinite;
    SHARED_INT pondering;
    int moves_to_go = 0;   // moves left to the control when the front end counts them; 0: from mps
    int overhead = 0;      // ms taken off every budget for the front end's lag
    u64 max_nodes = 0;     // the search stops after this many nodes; 0: no limit
    int time_usage = 100;   // percent of the budgets a timed search takes
    int reserve = 1500;     // ms of the clock kept back against lag
    void set_stime(int hply);   // the budgets of the next search
    bool is_timed() const { return max_st == NO_TIME_LIMIT && max_sd == NO_DEPTH_LIMIT; }
};

// The search under way, shared by all its threads: its limits (the clock,
// MultiPV, the root moves allowed), how far it has come, and the order to
// stop. One search at a time runs in the process (search/state.cpp).
#pragma once

#include <atomic>

#include "base/types.h"
#include "search/clock.h"

struct SEARCH_RUN {
    // read at every node by every thread: a line of its own
    alignas(CACHE_LINE) std::atomic<int> abort_search{0};
    alignas(CACHE_LINE) std::atomic<int> root_score{0};   // helpers at the root write them too
    std::atomic<int> root_failed_low{0};
    int search_depth = 0;   // the iteration under way
    int start_time = 0;
    int probe_depth = 0;    // bitbases are probed at plies below it
    int in_egbb = 0;        // the root is a bitbase position
    CHESS_CLOCK chess_clock;
    int multi_pv = 1;                     // root lines searched with exact scores; 1: the best only
    u32 search_moves[MAX_MOVES] = {};     // when search_moves_count > 0 the root plays one of these
    int search_moves_count = 0;
    u64 root_score_st[MAX_MOVES] = {};    // nodes each root move took, in the root list's order
};

extern SEARCH_RUN search_run;

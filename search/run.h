// The search under way, shared by all its threads: its limits (the clock,
// MultiPV, the root moves allowed), how far it has come, and the order to
// stop. One search at a time runs in the process (search/state.cpp).
#pragma once

#include <atomic>

#include "base/types.h"
#include "search/clock.h"
#include "search/level.h"

// What the search shows of itself while it runs (the status line of "."):
// the figures of the root, published at every poll of the clock (and the
// first poll says the search has started) and once more when the search has
// ended, so no reader ever touches the search's own records.
struct SEARCH_PROGRESS {
    std::atomic<u64> nodes{0};
    std::atomic<int> depth{0};
    std::atomic<int> elapsed{0};   // ms
    std::atomic<int> moves_left{0};
    std::atomic<int> move_count{0};
    std::atomic<u32> move{0};
    std::atomic<bool> running{false};
};

// What one search may take besides the clock, as the protocol that asks for
// it fills it: the lines searched with exact scores, the root moves it may
// play, and a node limit. The search reads them from search_run while it runs.
struct SEARCH_LIMITS {
    int multi_pv = 1;                   // 1: the best line only
    int shown_lines = 0;                // lines reported of them; 0: all
    int search_moves_count = 0;         // > 0: the root plays one of these
    u32 search_moves[MAX_MOVES] = {};
    u64 max_nodes = 0;                  // 0: no limit
    PLAY_LEVEL level;                   // full strength unless it says otherwise
};

struct SEARCH_REPORTER;   // search/report.h

// The bit of abort_search with which the root calls its helpers in at the
// end of an iteration (the shared-table modes); any other bit stops the
// whole search.
constexpr int JOIN_HELPERS = 2;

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
    int shown_lines = 0;                  // lines reported of them; 0: all
    u32 search_moves[MAX_MOVES] = {};     // when search_moves_count > 0 the root plays one of these
    int search_moves_count = 0;
    u64 root_score_st[MAX_MOVES] = {};    // nodes each root move took, in the root list's order
    PLAY_LEVEL level;                     // the root's pick among its lines
    SEARCH_PROGRESS progress;
    // Node limits without a clock (self-play), looked at every `fixed_poll`
    // nodes so that the stops repeat from run to run: past `hard_nodes` the
    // search stops anywhere, past `soft_nodes` at the root once its last line
    // held its window. 0: no such limits.
    unsigned fixed_poll = 0;
    u64 soft_nodes = 0, hard_nodes = 0;
    std::atomic<int> last_bound{0};   // BOUND_* of the last line reported (search/report.h); any thread may report
    const SEARCH_REPORTER* reporter = nullptr;   // the running search's, as find_best was given it
};

extern SEARCH_RUN search_run;

// Copies the root's figures of main_searcher into search_run.progress: from
// the search's own thread while it runs, by anyone once it has ended.
void publish_progress(bool running);

// A stop of the search under way has been ordered: not the helpers' call-in,
// which the input thread must not take for the search's end.
inline bool stop_ordered() { return (search_run.abort_search.load() & ~JOIN_HELPERS) != 0; }

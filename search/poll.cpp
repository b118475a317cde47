// The search's own look at the clock, its limits and the stop order. It
// reads no input and runs no command: whoever runs the search answers the
// input on another thread and stops it through search_run.abort_search.
#include <algorithm>

#include "base/output.h"
#include "search/clock.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/run.h"

namespace {
constexpr unsigned MIN_POLL_NODES = 5000;
constexpr unsigned MAX_POLL_NODES = 100000;
}

void publish_progress(bool running) {
    if (!main_searcher) return;
    SEARCHER& m = *main_searcher;
    SEARCH_PROGRESS& p = search_run.progress;
    // helpers write the root's move fields and merge their counts under the
    // root searcher's lock
    l_lock(m.smp.lock);
    const STACK& root = m.stack[0];
    p.nodes = m.nodes + m.smp.helper_nodes;
    p.moves_left = root.count - root.current_index - 1;
    p.move_count = root.count;
    p.move = root.current_move;
    l_unlock(m.smp.lock);
    p.depth = search_run.search_depth;
    p.elapsed = get_time() - search_run.start_time;
    p.running = running;
}

// One look at the limits by a thread whose counters are `nodes` at `ply`.
static void poll_limits(u64 nodes, int ply, bool main_thread) {
    unsigned& poll_nodes = SEARCHER::poll_nodes;
    const int elapsed = get_time() - search_run.start_time;

    // aim at one poll per 100 ms of search per thread
    if (elapsed != 0) {
        const unsigned rate = unsigned(int(float(nodes) / (float(elapsed) * 0.01f)));
        poll_nodes = std::clamp(rate / unsigned(PROCESSOR::n_processors), MIN_POLL_NODES, MAX_POLL_NODES);
    }
    // Only the main searcher's own polls read its figures: at a split its
    // helpers write them. Any poll says the search has started.
    if (main_thread) publish_progress(true);
    else search_run.progress.running = true;

    if (search_run.fixed_poll) {
        poll_nodes = search_run.fixed_poll;
        if (nodes >= search_run.hard_nodes ||
            (ply == 0 && nodes >= search_run.soft_nodes && search_run.last_bound == BOUND_EXACT)) {
            search_run.abort_search = 1;
            return;
        }
    }

    if (search_run.chess_clock.max_nodes) {
        if (nodes >= search_run.chess_clock.max_nodes) {
            search_run.abort_search = 1;
            return;
        }
        // the next poll comes close to the limit
        poll_nodes = unsigned(std::clamp<u64>((search_run.chess_clock.max_nodes - nodes) / 2, 1, poll_nodes));
    }
    // an analysis or a ponder search ends only when told
    if (search_run.chess_clock.infinite) return;
    if (elapsed >= search_run.chess_clock.maximum_time) search_run.abort_search = 1;
    else if (!search_run.root_failed_low && elapsed >= search_run.chess_clock.search_time) search_run.abort_search = 1;
}

void SEARCHER::check_quit() { poll_limits(nodes, ply, this == main_searcher); }

// as a thread that has searched nothing yet
void check_quit_idle() { poll_limits(0, 0, false); }

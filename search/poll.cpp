// The main thread's look at its input and the clock during a search.
#include <algorithm>

#include "base/output.h"
#include "search/clock.h"
#include "search/hooks.h"
#include "search/processor.h"
#include "search/run.h"

SEARCH_HOOKS search_hooks;

namespace {
constexpr unsigned MIN_POLL_NODES = 5000;
constexpr unsigned MAX_POLL_NODES = 100000;
}

void SEARCHER::check_quit() {
    const int elapsed = get_time() - search_run.start_time;

    // aim at one poll per 100 ms of search per thread
    if (elapsed != 0) {
        const unsigned rate = unsigned(int(float(nodes) / (float(elapsed) * 0.01f)));
        poll_nodes = std::clamp(rate / unsigned(PROCESSOR::n_processors), MIN_POLL_NODES, MAX_POLL_NODES);
    }

    const InputPoll input = search_hooks.poll_input ? search_hooks.poll_input(*this) : InputPoll::GO_ON;
    if (input == InputPoll::STOP) {
        search_run.abort_search = 1;
        return;
    }

    if (search_run.chess_clock.max_nodes) {
        if (nodes >= search_run.chess_clock.max_nodes) {
            search_run.abort_search = 1;
            return;
        }
        // the next poll comes close to the limit
        poll_nodes = unsigned(std::clamp<u64>((search_run.chess_clock.max_nodes - nodes) / 2, 1, poll_nodes));
    }
    if (search_run.chess_clock.infinite) {
        // nobody is left to end an analysis or a ponder search
        if (input == InputPoll::ENDED) search_run.abort_search = 1;
        return;
    }
    if (elapsed >= search_run.chess_clock.maximum_time) search_run.abort_search = 1;
    else if (!search_run.root_failed_low && elapsed >= search_run.chess_clock.search_time) search_run.abort_search = 1;
}

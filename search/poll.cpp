// The main thread's look at its input and the clock during a search.
#include <algorithm>

#include "base/output.h"
#include "search/clock.h"
#include "search/hooks.h"
#include "search/processor.h"

SEARCH_HOOKS search_hooks;

namespace {
constexpr unsigned MIN_POLL_NODES = 5000;
constexpr unsigned MAX_POLL_NODES = 100000;
}

void SEARCHER::check_quit() {
    const int elapsed = get_time() - start_time;

    // aim at one poll per 100 ms of search per thread
    if (elapsed != 0) {
        const unsigned rate = unsigned(int(float(nodes) / (float(elapsed) * 0.01f)));
        poll_nodes = std::clamp(rate / unsigned(PROCESSOR::n_processors), MIN_POLL_NODES, MAX_POLL_NODES);
    }

    const InputPoll input = search_hooks.poll_input ? search_hooks.poll_input(*this) : InputPoll::GO_ON;
    if (input == InputPoll::STOP) {
        abort_search = 1;
        return;
    }

    if (chess_clock.max_nodes) {
        if (nodes >= chess_clock.max_nodes) {
            abort_search = 1;
            return;
        }
        // the next poll comes close to the limit
        poll_nodes = unsigned(std::clamp<u64>((chess_clock.max_nodes - nodes) / 2, 1, poll_nodes));
    }
    if (chess_clock.infinite) {
        // nobody is left to end an analysis or a ponder search
        if (input == InputPoll::ENDED) abort_search = 1;
        return;
    }
    if (elapsed >= chess_clock.maximum_time) abort_search = 1;
    else if (!root_failed_low && elapsed >= chess_clock.search_time) abort_search = 1;
}

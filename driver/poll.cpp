// Input and clock polling from inside a running search (main thread only).
#include <algorithm>

#include "board/searcher.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/io.h"
#include "driver/uci.h"
#include "smp/processor.h"

namespace {
constexpr unsigned MIN_POLL_NODES = 5000;
constexpr unsigned MAX_POLL_NODES = 100000;
}

void SEARCHER::check_quit() {
    static char buffer[INPUT_BUFFER];
    char* commands[MAX_TOKENS];
    const int elapsed = get_time() - start_time;

    // aim at one poll per 100 ms of search per thread
    if (elapsed != 0) {
        const unsigned rate = unsigned(int(float(nodes) / (float(elapsed) * 0.01f)));
        poll_nodes = std::clamp(rate / unsigned(PROCESSOR::n_processors), MIN_POLL_NODES, MAX_POLL_NODES);
    }

    if (this == main_searcher) control::publish_status(true);
    const bool outer_poll = in_search_poll;
    in_search_poll = true;
    const bool handed_ok = control::run_handed(parse_commands);
    in_search_poll = outer_poll;
    if (!handed_ok) {
        abort_search = 1;
        return;
    }
    while (!input_ended && bios_key()) {
        if (!read_line(buffer)) break;
        if (protocol == PROTO_UCI) {
            if (!uci_poll_line(buffer)) {
                abort_search = 1;
                return;
            }
            continue;
        }
        const int n = tokenize(buffer, commands);
        commands[n] = nullptr;
        const bool outer = in_search_poll;
        in_search_poll = true;
        const bool go_on = parse_commands(commands);
        in_search_poll = outer;
        if (!go_on) {
            abort_search = 1;
            return;
        }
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
        if (input_ended) abort_search = 1;
        return;
    }
    if (elapsed >= chess_clock.maximum_time) abort_search = 1;
    else if (!root_failed_low && elapsed >= chess_clock.search_time) abort_search = 1;
}

// Input polling from inside a running search (main thread only).
#include "base/text.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/io.h"
#include "driver/uci.h"
#include "search/processor.h"

InputPoll poll_input(const SEARCHER& polling) {
    static char buffer[INPUT_BUFFER];
    char* commands[MAX_TOKENS];
    if (&polling == main_searcher) control::publish_status(true);
    const bool outer_poll = in_search_poll;
    in_search_poll = true;
    const bool handed_ok = control::run_handed(parse_line);
    in_search_poll = outer_poll;
    if (!handed_ok) return InputPoll::STOP;
    // nothing after "quit" is read
    while (!input_ended && !quit_requested && bios_key()) {
        if (!read_line(buffer)) break;
        if (protocol == PROTO_UCI) {
            if (!uci_poll_line(buffer)) return InputPoll::STOP;
            continue;
        }
        const int n = tokenize(buffer, commands);
        commands[n] = nullptr;
        const bool outer = in_search_poll;
        in_search_poll = true;
        const bool go_on = parse_line(commands);
        in_search_poll = outer;
        if (!go_on) return InputPoll::STOP;
    }
    return input_ended ? InputPoll::ENDED : InputPoll::GO_ON;
}

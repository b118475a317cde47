// A search and the input that arrives meanwhile: the search runs on a
// thread of its own while this one takes each line from the reader and
// hands it to the protocol's interpreter, which lets it act at once (through
// the stop flag and the clock the search reads) or queues it until the
// search has ended.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/text.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/input.h"
#include "driver/io.h"
#include "driver/settings.h"
#include "driver/uci.h"
#include "search/processor.h"
#include "search/run.h"

bool in_long_command = false;

namespace {
// set from the line that stops a long command to its end
std::atomic<int> long_stop{0};
}

const std::atomic<int>* long_command_stop() { return &long_stop; }

namespace {
// how often the search's first look at the clock is waited for
constexpr auto FIRST_POLL_WAIT = std::chrono::microseconds(100);
// how soon a stopped long command has its stop word set again: a search in
// it clears the word when it starts
constexpr int RESTOP_MS = 1;

// a line that ends a long command; the UCI ones end it by their answer
bool stops_long_command(const char* line) {
    if (protocol == PROTO_UCI) return false;
    char word[8];
    if (sscanf(line, " %7s", word) != 1) return false;
    return !strcmp(word, "?") || !strcmp(word, "ping") || !strcmp(word, "quit");
}

// false: the line stops the search
bool during_search(char* buffer) {
    if (protocol == PROTO_UCI) return uci_poll_line(buffer);
    char* commands[MAX_TOKENS];
    const int n = tokenize(buffer, commands);
    commands[n] = nullptr;
    return parse_line(commands);
}

// The limits of a search at the playing level: more lines, fewer nodes, and
// the chance of the pick. An analysis runs at full strength.
const SEARCH_LIMITS& at_level(const SEARCH_LIMITS& given) {
    if (!limit_strength || SEARCHER::analysis_mode) return given;
    static SEARCH_LIMITS limits;
    static const u64 start_seed = level_mix(u64(std::chrono::steady_clock::now().time_since_epoch().count()));
    limits = given;
    limits.multi_pv = std::max(given.multi_pv, level_lines(level_elo));
    // the lines the pick needs are its own; a front end sees the ones it asked for
    limits.shown_lines = given.multi_pv;
    const u64 nodes = level_nodes(level_elo);
    limits.max_nodes = given.max_nodes ? std::min(given.max_nodes, nodes) : nodes;
    limits.level.elo = level_elo;
    limits.level.seed = level_seed ? level_mix(u64(level_seed)) : start_seed;
    return limits;
}
}  // namespace

u32 run_search(SEARCHER& root, const SEARCH_LIMITS& given) {
    const SEARCH_LIMITS& limits = at_level(given);
    search_run.multi_pv = limits.multi_pv;
    search_run.shown_lines = limits.shown_lines;
    search_run.search_moves_count = limits.search_moves_count;
    std::copy(limits.search_moves, limits.search_moves + limits.search_moves_count, search_run.search_moves);
    search_run.chess_clock.max_nodes = limits.max_nodes;
    search_run.level = limits.level;
    std::atomic<bool> done{false};
    u32 move = 0;
    search_run.progress.running = false;
    std::thread worker([&] {
        // each protocol reports a search in its own way; the console as xboard
        move = root.find_best(protocol == PROTO_UCI ? uci_reporter : xboard_reporter);
        done = true;
        wake_input();
    });
    static char buffer[INPUT_BUFFER];
    const bool outer = in_search_poll;
    in_search_poll = true;
    // The search takes its first input at its first look at the clock, as
    // it always has: a stop order given earlier would be cleared by its
    // start, and a status request then has figures to show. A request that
    // waited behind the commands starting this search comes first.
    while (!search_run.progress.running && !done) std::this_thread::sleep_for(FIRST_POLL_WAIT);
    bool stopped = !control::run_handed(parse_line);   // by a line: the lines after it wait for the move
    while (!done) {
        // nothing after "quit" is read
        if (stopped || quit_requested) {
            search_run.abort_search = 1;
            wait_until(done);
            break;
        }
        // stopped otherwise (the clock, a change of the game): the lines that
        // have come meanwhile are still taken, then the search is let end
        const bool ending = stop_ordered();
        const INPUT in = read_line_until(buffer, done, ending ? 0 : -1);
        if (in == INPUT::LINE) {
            if (!during_search(buffer)) stopped = true;
        } else if (in == INPUT::ENDED) {
            // nobody is left to end an analysis or a ponder search
            if (search_run.chess_clock.infinite) search_run.abort_search = 1;
            wait_until(done);
        } else if (in == INPUT::TIMEOUT && ending) {
            wait_until(done);
        }
    }
    worker.join();
    in_search_poll = outer;
    publish_progress(false);
    // the limits were this search's alone
    search_run.multi_pv = 1;
    search_run.shown_lines = 0;
    search_run.search_moves_count = 0;
    search_run.chess_clock.max_nodes = 0;
    search_run.level = PLAY_LEVEL();
    return move;
}

bool run_long_command(const char* name, const std::function<void()>& work) {
    // one that waited behind "quit" never starts
    if (quit_requested) return false;
    // a stop word left by an earlier search would end the command at once
    search_run.abort_search = 0;
    long_stop = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        wake_input();
    });
    static char buffer[INPUT_BUFFER];
    const bool outer_poll = in_search_poll, outer_long = in_long_command;
    in_search_poll = in_long_command = true;
    bool stopped = false;
    while (!done) {
        const INPUT in = read_line_until(buffer, done, stopped ? RESTOP_MS : -1);
        if (in == INPUT::LINE) {
            if (stops_long_command(buffer)) stopped = true;
            if (!during_search(buffer)) stopped = true;
        } else if (in == INPUT::ENDED) {
            // no line can stop it any more: it runs to its end
            if (!stopped) wait_until(done);
            else std::this_thread::sleep_for(std::chrono::milliseconds(RESTOP_MS));
        }
        if (stopped) long_stop = search_run.abort_search = 1;
    }
    worker.join();
    in_search_poll = outer_poll;
    in_long_command = outer_long;
    if (stopped && !quit_requested) print("%s interrupted\n", name);
    return !stopped;
}

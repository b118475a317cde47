// The queue of waiting commands, the stale-search flag and the announce guard.
#include "driver/control.h"

#include <deque>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/io.h"
#include "search/processor.h"
#include "search/run.h"

namespace control {

namespace {
u64 searched = 0;         // fingerprint of the game the running search belongs to
u64 searched_epoch = 0;   // the changes counted when it started
u64 epoch = 0;            // changes of the game so far
std::vector<std::string> next_search;
struct WAITING {
    std::string line;
    bool changes;
};
std::deque<WAITING> waiting;
int changes_waiting = 0;
}

u64 game_fingerprint(const POSITION& p) {
    // FNV-1a over the moves and keys of the history, then the position itself
    u64 h = 0xcbf29ce484222325ULL;
    auto mix = [&h](u64 v) {
        h ^= v;
        h *= 0x100000001b3ULL;
    };
    for (int i = 0; i < p.hply; i++) {
        mix(p.hstack[i].hash_key);
        mix(p.hstack[i].move);
    }
    mix(p.hash_key);
    mix(u64(p.player));
    mix(u64(p.hply));
    mix(u64(p.castle) << 8 | u64(p.epsquare & 0xff));
    return h;
}

void search_starts(const POSITION& root) {
    searched = game_fingerprint(root);
    searched_epoch = epoch;
}

void game_changed() {
    epoch++;
    search_run.abort_search = 1;
}

u64 changes() { return epoch; }

// after "quit" no search may leave a move
bool stale() { return epoch != searched_epoch || changes_waiting > 0 || quit_requested; }

bool may_announce(u32& move) {
    if (stale() || !move || game_fingerprint(game.pos) != searched) return false;
    return game.pos.is_legal(move) != 0;
}

void defer(char** tokens, bool changes) {
    std::string line;
    for (int i = 0; tokens[i]; i++) {
        if (i) line += ' ';
        line += tokens[i];
    }
    waiting.push_back({line, changes});
    if (changes) changes_waiting++;
}

bool has_deferred() { return !waiting.empty(); }

bool change_waiting() { return changes_waiting > 0; }

bool run_deferred(bool (*run)(char** tokens)) {
    while (!waiting.empty()) {
        std::string line = waiting.front().line;
        if (waiting.front().changes) changes_waiting--;
        waiting.pop_front();
        std::vector<char*> tokens(line.size() + 3);
        const int n = tokenize(line.data(), tokens.data(), " \n\r\t", int(tokens.size()));
        tokens[n] = nullptr;
        if (!run(tokens.data())) return false;
    }
    return true;
}

void hand_to_next_search(const char* command) { next_search.push_back(command); }

bool run_handed(bool (*run)(char** tokens)) {
    std::vector<std::string> lines;
    lines.swap(next_search);
    for (std::string& line : lines) {
        std::vector<char*> tokens(line.size() + 3);
        const int n = tokenize(line.data(), tokens.data(), " \n\r\t", int(tokens.size()));
        tokens[n] = nullptr;
        if (!run(tokens.data())) return false;
    }
    return true;
}

}  // namespace control

// Commands about files and tables: books, weights, end-game tables, memory,
// and the test commands.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "book/build.h"
#include "book/probe.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "driver/io.h"
#include "driver/settings.h"
#include "eval/bitbase.h"
#include "eval/eval.h"
#include "eval/nnue/nnue.h"
#include "eval/weights.h"
#include "search/hash.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/clock.h"
#include "search/run.h"
#include "search/syzygy.h"
#include "smp/thread.h"

namespace {

// Runs a book command, a long one, with its first `paths` arguments read
// from the configuration file's folder.
void with_paths(const char* name, void (*command)(char**, const std::atomic<int>*), char** arguments, int paths) {
    std::vector<std::string> text;
    for (int i = 0; arguments[i]; i++) text.push_back(i < paths ? in_config_folder(arguments[i]) : arguments[i]);
    std::vector<char*> tokens;
    for (std::string& s : text) tokens.push_back(s.data());
    tokens.push_back(nullptr);
    run_long_command(name, [&] { command(tokens.data(), &search_run.abort_search); });
}
}

OUTCOME on_egtpath(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 2)) return missing_argument(t, used);
    used = 3;
    const SETTING& s = *find_setting(strcmp(t[1], "syzygy") ? "egbb_path" : "syzygy_path");
    std::string value;
    if (setting_value(s, t[2], value)) s.set(value);
    return GO_ON;
}

// "memory N": the total of every table of every thread, in MB
OUTCOME on_memory(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int mb;
    if (int_value(t, 1, 1, HASH_MB_MAX, mb)) share_memory(mb);
    return GO_ON;
}

OUTCOME on_build(char** t, int& used, PARSE_STATE&) {
    used = rest_of(t) + 1;
    with_paths("build", cmd_build, t + 1, 2);
    return GO_ON;
}

OUTCOME on_merge(char** t, int& used, PARSE_STATE&) {
    used = rest_of(t) + 1;
    with_paths("merge", cmd_merge, t + 1, 3);
    return GO_ON;
}

namespace {
// The argument as typed, not the resolved path; it changes only after a load or reset has
// succeeded.
std::string weights_from = "default";
}

// The pointer holds only until the next successful change of weights.
const char* weights_source() { return weights_from.c_str(); }

// A file is read whole before anything changes; the caches hold scores of
// the old terms.
bool cmd_weights(const char* argument, const char* file) {
    if (!strcmp(argument, "save")) {
        // a front end passes on whatever its user or opponent typed as an
        // option value: a file is written only for a person at the console
        if (protocol != PROTO_CONSOLE) {
            print("Error (console command only, nothing written): weights save\n");
            return false;
        }
        if (weights_save(in_config_folder(file).c_str())) return true;
        print("Error (cannot write weights): %s\n", file);
        return false;
    }
    if (in_search_poll) {
        print("Error (command not legal now): weights\n");
        return false;
    }
    if (!strcmp(argument, "default")) {
        weights_reset();
    } else {
        const std::vector<std::string> errors = weights_load(in_config_folder(argument).c_str(), argument);
        for (const std::string& e : errors) print("Error (weights refused): %s\n", e.c_str());
        if (!errors.empty()) return false;
    }
    weights_from = argument;
    weights_changed(game.pos);
    PROCESSOR::clear_hash_tables();
    return true;
}

namespace {
std::string nnue_from = "default";
}

const char* nnue_file_source() { return nnue_from.c_str(); }

// The eval hash keeps the two evaluations' scores apart by their keys; the
// search's table keeps its scores, as after a change of weights.
bool cmd_use_nnue(bool on) {
    if (in_search_poll) {
        print("Error (command not legal now): use_nnue\n");
        return false;
    }
    nnue_set_on(on);
    return true;
}

// A net file is read and checked whole; a refused one leaves the net in use.
bool cmd_nnue_file(const char* file) {
    if (in_search_poll) {
        print("Error (command not legal now): nnue_file\n");
        return false;
    }
    if (!strcmp(file, "default")) {
        nnue_load_builtin();
    } else {
        std::string reason;
        if (!nnue_load_file(in_config_folder(file).c_str(), reason)) {
            print("Error (net refused: %s): nnue_file %s\n", reason.c_str(), file);
            return false;
        }
    }
    nnue_from = file;
    return true;
}

OUTCOME on_perft(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int depth;
    if (int_value(t, 1, 1, 20, depth)) cmd_perft_split(depth);
    return GO_ON;
}

OUTCOME on_bench(char** t, int& used, PARSE_STATE&) {
    int depth = BENCH_DEPTH;
    if (t[1] && isdigit((unsigned char)t[1][0])) {
        used = 2;
        if (!int_value(t, 1, 1, NO_DEPTH_LIMIT - 1, depth)) return GO_ON;
    }
    cmd_bench(depth);
    return GO_ON;
}

OUTCOME on_score(char**, int&, PARSE_STATE&) {
    cmd_score(game.pos, main_searcher->eval_cache());
    return GO_ON;
}

OUTCOME on_runeval(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    const std::string file = in_config_folder(t[1]);
    bool read = false;
    run_long_command("runeval", [&] {
        read = cmd_runeval(game.pos, main_searcher->eval_cache(), file.c_str(), SEARCHER::pv_print_style == 1,
                           &search_run.abort_search);
    });
    if (read) game.to_root();
    return GO_ON;
}

OUTCOME on_runsearch(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    cmd_runsearch(in_config_folder(t[1]).c_str());
    return GO_ON;
}

// Commands that set one value each; the same words come from korvane.ini,
// the command line, the console and the front end's option lines.
#include <algorithm>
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
#include "eval/bitbase.h"
#include "eval/eval.h"
#include "eval/nnue/nnue.h"
#include "eval/weights.h"
#include "search/hash.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/run.h"
#include "search/syzygy.h"
#include "smp/thread.h"

namespace {
constexpr int MAX_THREADS = 32;
constexpr int MAX_MULTI_PV = 64;
const char* const smp_type_names[] = {"YBW", "ABDADA", "SHT"};

// Runs a book command with its first `paths` arguments read from the
// configuration file's folder.
void with_paths(void (*command)(char**), char** arguments, int paths) {
    std::vector<std::string> text;
    for (int i = 0; arguments[i]; i++) text.push_back(i < paths ? in_config_folder(arguments[i]) : arguments[i]);
    std::vector<char*> tokens;
    for (std::string& s : text) tokens.push_back(s.data());
    tokens.push_back(nullptr);
    command(tokens.data());
}
}

OUTCOME on_clear_hash(char**, int&, PARSE_STATE&) {
    PROCESSOR::clear_hash_tables();
    return GO_ON;
}

static OUTCOME resize(char** t, int& used, void (*command)(int)) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int mb;
    if (int_value(t, 1, 0, HASH_MB_MAX, mb)) command(mb);
    return GO_ON;
}
OUTCOME on_ht(char** t, int& used, PARSE_STATE&) { return resize(t, used, cmd_ht); }
OUTCOME on_pht(char** t, int& used, PARSE_STATE&) { return resize(t, used, cmd_pht); }
OUTCOME on_eht(char** t, int& used, PARSE_STATE&) { return resize(t, used, cmd_eht); }

OUTCOME on_mt(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int n;
    if (!strcmp(t[1], "auto")) {
        n = get_number_of_cpus();
    } else if (!strncmp(t[1], "auto-", 5)) {
        const char* reserve = t[1] + 5;
        const size_t digits = strspn(reserve, "0123456789");
        if (!digits || reserve[digits] || digits > 6) {
            bad_value(t, 1);
            return GO_ON;
        }
        n = get_number_of_cpus() - atoi(reserve);
    } else if (!int_value(t, 1, 0, 1 << 20, n)) {
        return GO_ON;
    }
    if (n > MAX_THREADS) n = MAX_THREADS;
    if (n < 1) n = 1;
    init_smp(n);
    return GO_ON;
}

OUTCOME on_egbb_path(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    cmd_egbb_path(in_config_folder(t[1]).c_str());
    return GO_ON;
}

// The tables are mapped while no search runs (the interpreter holds the
// command until the search ends): the library's loading is not safe beside
// probing threads.
static void load_syzygy(char**, const char* dirs) {
    if (!strcmp(dirs, "<empty>")) {
        syzygy_load(dirs);
        return;
    }
    // each folder of the list is found like every other file setting
    std::string all, one;
    for (const char* p = dirs;; p++) {
        if (*p == ':' || !*p) {
            if (!one.empty()) {
                if (!all.empty()) all += ':';
                all += in_config_folder(one.c_str());
            }
            one.clear();
            if (!*p) break;
        } else {
            one += *p;
        }
    }
    syzygy_load(all.c_str());
}

OUTCOME on_egtpath(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 2)) return missing_argument(t, used);
    used = 3;
    if (!strcmp(t[1], "syzygy")) load_syzygy(t, t[2]);
    else cmd_egbb_path(in_config_folder(t[2]).c_str());
    return GO_ON;
}

OUTCOME on_syzygy_path(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    load_syzygy(t, t[1]);
    return GO_ON;
}

OUTCOME on_syzygy_setting(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    const char* name = t[0];
    const char* arg = t[1];
    if (!strcmp(name, "syzygy_50_move_rule")) {
        const bool on = !strcmp(arg, "on") || !strcmp(arg, "1") || !strcmp(arg, "true");
        const bool off = !strcmp(arg, "off") || !strcmp(arg, "0") || !strcmp(arg, "false");
        if (!on && !off) print("Error (on or off): %s %s\n", name, arg);
        else syzygy_settings.rule50 = on;
        return GO_ON;
    }
    const bool depth = !strcmp(name, "syzygy_probe_depth");
    const int lo = depth ? 1 : 0, hi = depth ? 100 : 7;
    char* end = nullptr;
    const long v = strtol(arg, &end, 10);
    if (end == arg || *end || v < lo || v > hi) {
        print("Error (a number from %d to %d): %s %s\n", lo, hi, name, arg);
        return GO_ON;
    }
    if (depth) syzygy_settings.probe_depth = int(v);
    else syzygy_settings.probe_limit = int(v);
    return GO_ON;
}

OUTCOME on_egbb_cache_size(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int mb;
    if (int_value(t, 1, 0, 2047, mb)) cmd_egbb_cache_size(mb);
    return GO_ON;
}

OUTCOME on_egbb_load_type(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int type;
    if (int_value(t, 1, 0, 3, type)) cmd_egbb_load_type(type);
    return GO_ON;
}

OUTCOME on_book(char** t, int& used, PARSE_STATE&) {
    used = t[1] ? 2 : 1;
    if (t[1] && strcmp(t[1], "on") && strcmp(t[1], "off")) bad_value(t, 1);
    else cmd_book(searcher.pos, t[1]);
    return GO_ON;
}

OUTCOME on_build(char** t, int& used, PARSE_STATE&) {
    used = rest_of(t) + 1;
    with_paths([](char** a) { cmd_build(a); }, t + 1, 2);
    return GO_ON;
}

OUTCOME on_merge(char** t, int& used, PARSE_STATE&) {
    used = rest_of(t) + 1;
    with_paths(cmd_merge, t + 1, 3);
    return GO_ON;
}

OUTCOME on_log(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    bool on;
    if (!switch_value(t, 1, on)) return GO_ON;
    set_logging(on);
    return GO_ON;
}

OUTCOME on_search_param(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    const char* name = t[0];
    // cluster_depth and message_poll_nodes have nothing to set here
    if (!strcmp(name, "cluster_depth") || !strcmp(name, "message_poll_nodes")) return GO_ON;
    if (!strcmp(name, "smp_type")) {
        // the front end answers the combo box with a word
        for (int k = 0; k < 3; k++)
            if (!strcmp(t[1], smp_type_names[k])) {
                search_params.smp_mode = SmpMode(k);
                return GO_ON;
            }
        int type;
        if (int_value(t, 1, 0, 2, type)) search_params.smp_mode = SmpMode(type);
        return GO_ON;
    }
    if (const SEARCH_KNOB* k = find_search_knob(name)) {
        int v;
        if (int_value(t, 1, k->low, k->high, v)) *k->value = v;
    }
    return GO_ON;
}

// the ranges the front end's option lines announce
const SEARCH_KNOB search_knobs[] = {
    {"smp_depth", &search_params.smp_depth, 1, 10, false},
    {"use_iid", &search_params.use_iid, 0, 1, true},
    {"use_singular", &search_params.use_singular, 0, 1, true},
    {"singular_margin", &search_params.singular_margin, 0, 1000, false},
    {"futility_margin", &search_params.futility_margin, 0, 1000, false},
    {"lmp_plies", &search_params.lmp_plies, 0, 7, false},
    {"lmp_base", &search_params.lmp_base, 1, 64, false},
    {"lmp_slope", &search_params.lmp_slope, 0, 8, false},
    {"rfp_plies", &search_params.rfp_plies, 0, 12, false},
    {"rfp_margin", &search_params.rfp_margin, 0, 1000, false},
    {"lmr_log", &search_params.lmr_log, 0, 1, true},
    {"history_malus", &search_params.history_malus, 0, 1, true},
    {"research_full", &search_params.research_full, 0, 1, true},
    {"check_ext", &search_params.check_ext, 0, 1, true},
    {"qcheck_plies", &search_params.qcheck_plies, 0, 3, false},
    {"clock_reserve", &search_run.chess_clock.reserve, 0, 10000, false},
};
const int search_knob_count = int(sizeof(search_knobs) / sizeof(search_knobs[0]));

const SEARCH_KNOB* find_search_knob(const char* name) {
    for (const SEARCH_KNOB& k : search_knobs)
        if (!strcmp(name, k.name)) return &k;
    return nullptr;
}

void print_search_params() {
    print("feature option=\"smp_type -combo *YBW /// ABDADA /// SHT \"\n");
    for (const SEARCH_KNOB& k : search_knobs) {
        if (k.check) print("feature option=\"%s -check %d\"\n", k.name, *k.value);
        else print("feature option=\"%s -spin %d %d %d\"\n", k.name, *k.value, k.low, k.high);
    }
    print("feature option=\"multipv -spin %d 1 %d\"\n", analysis_multi_pv, MAX_MULTI_PV);
}

int analysis_multi_pv = 1;

OUTCOME on_multipv(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    analysis_multi_pv = std::clamp(atoi(t[1]), 1, MAX_MULTI_PV);
    return GO_ON;
}

namespace {
std::string weights_from = "default";
}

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
    weights_changed(searcher.pos);
    PROCESSOR::clear_hash_tables();
    return true;
}

// "weights FILE", "weights default", "weights save FILE"
OUTCOME on_weights(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    if (!strcmp(t[1], "save")) {
        if (!has_args(t, 2)) return missing_argument(t, used);
        used = 3;
    }
    cmd_weights(t[1], t[2]);
    return GO_ON;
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

OUTCOME on_use_nnue(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    bool on;
    if (switch_value(t, 1, on)) cmd_use_nnue(on);
    return GO_ON;
}

OUTCOME on_nnue_file(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    cmd_nnue_file(t[1]);
    return GO_ON;
}

OUTCOME on_resign(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int v;
    if (int_value(t, 1, 100, 30000, v)) game.resign_value = v;
    return GO_ON;
}

OUTCOME on_pvstyle(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int v;
    if (int_value(t, 1, 0, 1, v)) SEARCHER::pv_print_style = v;
    return GO_ON;
}

OUTCOME on_perft(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int depth;
    if (int_value(t, 1, 1, 20, depth)) searcher.perft(depth);
    return GO_ON;
}

OUTCOME on_score(char**, int&, PARSE_STATE&) {
    cmd_score(searcher.pos, searcher.eval_cache());
    return GO_ON;
}

OUTCOME on_runeval(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    if (cmd_runeval(searcher.pos, searcher.eval_cache(), in_config_folder(t[1]).c_str(), SEARCHER::pv_print_style == 1))
        searcher.to_root();
    return GO_ON;
}

OUTCOME on_runsearch(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    cmd_runsearch(in_config_folder(t[1]).c_str());
    return GO_ON;
}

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
#include "search/hash.h"
#include "search/params.h"
#include "search/processor.h"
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
    command(atoi(t[1]));
    return GO_ON;
}
OUTCOME on_ht(char** t, int& used, PARSE_STATE&) { return resize(t, used, cmd_ht); }
OUTCOME on_pht(char** t, int& used, PARSE_STATE&) { return resize(t, used, cmd_pht); }
OUTCOME on_eht(char** t, int& used, PARSE_STATE&) { return resize(t, used, cmd_eht); }

OUTCOME on_mt(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    int n;
    if (!strcmp(t[1], "auto")) n = get_number_of_cpus();
    else if (!strncmp(t[1], "auto-", 5)) n = get_number_of_cpus() - atoi(t[1] + 5);
    else n = atoi(t[1]);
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
    cmd_egbb_cache_size(atoi(t[1]));
    return GO_ON;
}

OUTCOME on_egbb_load_type(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    cmd_egbb_load_type(atoi(t[1]));
    return GO_ON;
}

OUTCOME on_book(char** t, int& used, PARSE_STATE&) {
    used = t[1] ? 2 : 1;
    cmd_book(searcher, t[1]);
    return GO_ON;
}

OUTCOME on_build(char** t, int& used, PARSE_STATE&) {
    used = rest_of(t) + 1;
    with_paths([](char** a) { cmd_build(searcher, a); }, t + 1, 2);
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
    log_on = !strcmp(t[1], "on") || !strcmp(t[1], "1");
    report_log_failure();
    return GO_ON;
}

OUTCOME on_search_param(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    const char* name = t[0];
    const int value = atoi(t[1]);
    if (!strcmp(name, "use_iid")) search_params.use_iid = value;
    else if (!strcmp(name, "futility_margin")) search_params.futility_margin = value;
    else if (!strcmp(name, "use_singular")) search_params.use_singular = value;
    else if (!strcmp(name, "singular_margin")) search_params.singular_margin = value;
    else if (!strcmp(name, "smp_depth")) search_params.smp_depth = value;
    else if (!strcmp(name, "smp_type")) {
        // the front end answers the combo box with a word
        search_params.use_abdada = value;
        for (int k = 0; k < 3; k++)
            if (!strcmp(t[1], smp_type_names[k])) search_params.use_abdada = k;
    }
    // cluster_depth and message_poll_nodes have nothing to set here
    return GO_ON;
}

void print_search_params() {
    print("feature option=\"smp_type -combo *YBW /// ABDADA /// SHT \"\n");
    print("feature option=\"smp_depth -spin %d 1 10\"\n", search_params.smp_depth);
    print("feature option=\"use_iid -check %d\"\n", search_params.use_iid);
    print("feature option=\"use_singular -check %d\"\n", search_params.use_singular);
    print("feature option=\"singular_margin -spin %d 0 1000\"\n", search_params.singular_margin);
    print("feature option=\"futility_margin -spin %d 0 1000\"\n", search_params.futility_margin);
    print("feature option=\"multipv -spin %d 1 %d\"\n", analysis_multi_pv, MAX_MULTI_PV);
}

int analysis_multi_pv = 1;

OUTCOME on_multipv(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    analysis_multi_pv = std::clamp(atoi(t[1]), 1, MAX_MULTI_PV);
    return GO_ON;
}

OUTCOME on_resign(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    game.resign_value = atoi(t[1]);
    return GO_ON;
}

OUTCOME on_pvstyle(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    SEARCHER::pv_print_style = atoi(t[1]);
    return GO_ON;
}

OUTCOME on_perft(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    searcher.perft(atoi(t[1]));
    return GO_ON;
}

OUTCOME on_score(char**, int&, PARSE_STATE&) {
    cmd_score(searcher);
    return GO_ON;
}

OUTCOME on_runeval(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    cmd_runeval(searcher, in_config_folder(t[1]).c_str());
    return GO_ON;
}

OUTCOME on_runsearch(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    cmd_runsearch(in_config_folder(t[1]).c_str());
    return GO_ON;
}

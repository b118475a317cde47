// The table of settings and everything made from it.
#include "driver/settings.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "book/probe.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/io.h"
#include "eval/bitbase.h"
#include "eval/nnue/nnue.h"
#include "search/clock.h"
#include "search/hash.h"
#include "search/level.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/run.h"
#include "search/syzygy.h"
#include "smp/thread.h"

// Turns text from a command or a front end into engine settings, and writes the settings back as
// option lists and help. One table row holds a setting's names, kind, range and default, with a
// function to read the value and one to set it. on_setting and set_uci_option both find the row,
// have setting_value check the text and bring it to one plain form, then call the row's setter.
// Setters rely on that form and do not check it again. The option lists read each value live
// through the row, and the memory total is kept so that a new thread count can divide it afresh.
bool tuning_options = false;
int multi_pv = 1;
bool show_wdl = false;
bool limit_strength = false;
int level_elo = LEVEL_ELO_MAX;
int level_seed = 0;

namespace {

// Top of the mt row and of the clamp in read_threads alike; setting_value makes no range check of
// its own for a row with its own reader.
constexpr int MAX_THREADS = 32;
constexpr int MAX_MULTI_PV = 64;
constexpr int MAX_OVERHEAD = 5000;
constexpr int MAX_RESERVE = 10000;
constexpr int EGBB_CACHE_MAX = 2047;

std::string number(long long v) { return std::to_string(v); }
// The option lines compare a switch's current value with "on", so the word must stay the same in
// both places.
std::string on_off(bool v) { return v ? "on" : "off"; }
// atoi reports no errors and reads "on" as 0, so a setter must be given the value setting_value
// made: plain digits, or "1" and "0" for a switch.
int whole(const std::string& v) { return atoi(v.c_str()); }

// a whole decimal number, nothing else
bool read_whole(const char* text, long long& out) {
    // Without this test an empty text would pass as 0, since strtoll then stops at once on the
    // closing null.
    if (!text || !*text) return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    char* end;
    const long long v = strtoll(text, &end, 10);
    // "12x" leaves end on the x and is refused, as is a number too big for long long. A sign is
    // accepted, so "-3" passes and the range is the caller's to check. out is written on success
    // alone.
    if (*end || errno == ERANGE) return false;
    out = v;
    return true;
}

// Set by share_memory and read by set_threads: a change of thread count divides the total again,
// replacing table sizes given one by one in the meantime.
int memory_mb = 0;   // the last "memory N", 0: none

void set_threads(int n) {
    // share_memory divides by PROCESSOR::n_processors, so the new threads have to be set up before
    // the memory is shared out.
    init_smp(n);
    // the tables are per thread: the shared total holds for the new count
    if (memory_mb) share_memory(memory_mb);
}

// "auto" (every logical processor), "auto-R" (R fewer), or a number; more
// threads than the engine runs are its most
bool read_threads(const char* text, long long& out) {
    // The three forms all end in a plain count, so the setter and the option lists never see the
    // word "auto".
    if (!strcmp(text, "auto")) {
        out = get_number_of_cpus();
    } else if (!strncmp(text, "auto-", 5)) {
        const char* reserve = text + 5;
        const size_t digits = strspn(reserve, "0123456789");
        // Refuses "auto-" with no digits and "auto-2x" with something after them. At most six
        // digits keep atoi far from overflow.
        if (!digits || reserve[digits] || digits > 6) return false;
        // Can fall to zero or below: "auto-8" on 4 processors gives -4, which the clamp below
        // raises to 1.
        out = get_number_of_cpus() - atoi(reserve);
    } else {
        // A typed 0 or negative number is an error, unlike a reserve that is too large; a typed
        // 100 passes here and becomes 32 below.
        if (!read_whole(text, out) || out < 1) return false;
    }
    out = std::clamp<long long>(out, 1, MAX_THREADS);
    return true;
}

// a search knob: its value is the whole setting
#define KNOB(name, field, low, high, dflt, help)                                                      \
    {name, name, SPIN, low, high, nullptr, dflt, "<N>", help, SHOW_TUNING,                            \
     [] { return number(search_params.field); }, [](const std::string& v) {                            \
         search_params.field = whole(v);                                                               \
         return true;                                                                                  \
     }}
// The same row for an on/off field: setting_value delivers "1" or "0", which whole turns into the
// flag, and on_off gives the word back. One name serves as command and as UCI option. SHOW_TUNING
// affects the listing alone; the lookups find the row whether or not it is listed.
#define KNOB_SWITCH(name, field, dflt, help)                                                          \
    {name, name, CHECK, 0, 1, nullptr, dflt, "<on/off>", help, SHOW_TUNING,                           \
     [] { return on_off(search_params.field); }, [](const std::string& v) {                           \
         search_params.field = whole(v);                                                               \
         return true;                                                                                  \
     }}

// Indexed by the value of search_params.smp_mode, and the setter casts the index back, so the
// order must follow SmpMode. The words must also match the choices of the smp_type row, or its
// setter would find no match and change nothing.
const char* const smp_type_names[] = {"YBW", "ABDADA", "SHT"};
// Holds the name as it was given, not the path it was resolved to.
std::string book_file_setting = "book.dat";

// Syzygy folders are found like every other file setting; "<empty>" unloads.
bool load_syzygy(const std::string& dirs) {
    // The word is passed on as it stands; sent through in_config_folder it would be taken for a
    // folder name.
    if (dirs == "<empty>") {
        syzygy_load(dirs.c_str());
        return true;
    }
    std::string all, one;
    // The loop also visits the closing null, so the last folder is added by the same branch as
    // those before a ':'. Empty pieces are skipped: "a::b" gives the resolved a and b joined by a
    // single ':'.
    for (const char* p = dirs.c_str();; p++) {
        if (*p == ':' || !*p) {
            if (!one.empty()) {
                if (!all.empty()) all += ':';
                all += in_config_folder(one.c_str());
            }
            one.clear();
            // Leaves only after the last piece has been added, and before p could step past the
            // null.
            if (!*p) break;
        } else {
            one += *p;
        }
    }
    syzygy_load(all.c_str());
    return true;
}

// A UCI front end sets the bitbases after start-up and expects them used;
// elsewhere they are read once, after korvane.ini.
void reload_bitbases() {
    if (egbb_loader_started && protocol == PROTO_UCI) reload_egbb();
}

}  // namespace

// Defaults are the values the engine starts with; a unit test holds them to it.
const SETTING settings[] = {
    {"ht", "Hash", SPIN, 1, HASH_MB_MAX, nullptr, "1", "<MB>",
     "Size of the transposition table of each thread in megabytes.", SHOW_UCI,
     [] { return number(std::max(1, ht_megabytes())); },
     [](const std::string& v) {
         cmd_ht(whole(v));
         return true;
     }},
    {"mt", "Threads", SPIN, 1, MAX_THREADS, nullptr, "1", "<N>|auto|auto-<R>",
     "Search threads: a number, all logical processors (auto) or R fewer (auto-R); more than 32 gives 32.",
     SHOW_UCI, [] { return number(PROCESSOR::n_processors); },
     [](const std::string& v) {
         // Goes through set_threads rather than init_smp so that a total given by "memory" is
         // divided again. "auto" has already become a number here.
         set_threads(whole(v));
         return true;
     },
     read_threads},
    {"ponder", "Ponder", CHECK, 0, 1, nullptr, "off", "<on/off>",
     "Think on the opponent's time (xboard: hard and easy).", SHOW_UCI, [] { return on_off(game.ponder); },
     [](const std::string& v) {
         game.ponder = whole(v);
         return true;
     }},
    {"book", "OwnBook", CHECK, 0, 1, nullptr, "on", "<on/off>",
     "Play from the opening book; without a value shows the book moves of the position.", SHOW_PLAYER,
     [] { return on_off(book_loaded); },
     [](const std::string& v) {
         // cmd_book takes words, so the "1" or "0" is turned back into one; the null that
         // on_setting passes instead asks for the book moves.
         cmd_book(game.pos, v == "1" ? "on" : "off");
         return true;
     }},
    {"book_file", "BookFile", TEXT, 0, 0, nullptr, "book.dat", "<file>", "Open another opening book file.",
     SHOW_PLAYER, [] { return book_file_setting; },
     [](const std::string& v) {
         // The path is resolved for opening alone. The name is stored after the file has been
         // accepted, so a refused file leaves the earlier name in place.
         if (!cmd_book_file(in_config_folder(v.c_str()).c_str())) return false;
         book_file_setting = v;
         return true;
     }},
    {"multipv", "MultiPV", SPIN, 1, MAX_MULTI_PV, nullptr, "1", "<N>",
     "Show the N best moves, each with its line (xboard: when analysing).", SHOW_PLAYER,
     [] { return number(multi_pv); },
     [](const std::string& v) {
         multi_pv = whole(v);
         return true;
     }},
    {"clear_hash", "Clear Hash", BUTTON, 0, 0, nullptr, "", "", "Clear every hash table.", SHOW_PLAYER,
     [] { return std::string(); },
     [](const std::string&) {
         PROCESSOR::clear_hash_tables();
         return true;
     }},
    {"move_overhead", "Move Overhead", SPIN, 0, MAX_OVERHEAD, nullptr, "0", "<ms>",
     "Milliseconds taken off every time budget for the front end's lag.", SHOW_PLAYER,
     [] { return number(search_run.chess_clock.overhead); },
     [](const std::string& v) {
         search_run.chess_clock.overhead = whole(v);
         return true;
     }},
    {"show_wdl", "UCI_ShowWDL", CHECK, 0, 1, nullptr, "off", "<on/off>",
     "UCI score lines carry the chances of a win, a draw and a loss (wdl W D L, per mille).", SHOW_UCI,
     [] { return on_off(show_wdl); },
     [](const std::string& v) {
         show_wdl = whole(v);
         return true;
     }},
    {"limit_strength", "UCI_LimitStrength", CHECK, 0, 1, nullptr, "off", "<on/off>",
     "Play at the strength elo sets instead of the full strength (analysis stays at full strength).",
     SHOW_PLAYER, [] { return on_off(limit_strength); },
     [](const std::string& v) {
         limit_strength = whole(v);
         return true;
     }},
    {"elo", "UCI_Elo", SPIN, LEVEL_ELO_MIN, LEVEL_ELO_MAX, nullptr, "2250", "<rating>",
     "The rating limit_strength plays at: fewer nodes and more chance errors below.", SHOW_PLAYER,
     [] { return number(level_elo); },
     [](const std::string& v) {
         level_elo = whole(v);
         return true;
     }},
    {"level_seed", "LevelSeed", SPIN, 0, 2147483647, nullptr, "0", "<N>",
     "Seed of the chance in limit_strength's moves, for games that repeat (0: a new one at each start).",
     SHOW_CONSOLE, [] { return number(level_seed); },
     [](const std::string& v) {
         // at_level reads this for each search it limits: a seed other than 0 is mixed and used,
         // while 0 takes one drawn from the clock once and kept for the rest of the run.
         level_seed = whole(v);
         return true;
     }},
    {"uci_chess960", "UCI_Chess960", CHECK, 0, 1, nullptr, "off", "<on/off>",
     "Chess960: castling read and written as the king taking its own rook (e1h1), KQkq as X-FEN.", SHOW_UCI,
     [] { return on_off(chess960); },
     [](const std::string& v) {
         // The switch and the castling notation change together: on, the king takes its own rook;
         // off, the king makes its step.
         set_chess960(v == "1", v == "1" ? CASTLE_KING_TAKES_ROOK : CASTLE_KING_STEP);
         return true;
     }},
    {"syzygy_path", "SyzygyPath", TEXT, 0, 0, nullptr, "<empty>", "<dirs>",
     "Load the Syzygy tables of the folders <dirs> (separated by ':'); <empty> unloads them.", SHOW_PLAYER,
     [] { return std::string(*syzygy_path_setting() ? syzygy_path_setting() : "<empty>"); },
     [](const std::string& v) {
         // the tables are mapped only while no search runs
         if (in_search_poll) {
             // in_search_poll is set by run_long_command as well as run_search, so the path is
             // also refused during a command such as runsearch. The loaded tables stay as they
             // are.
             print("Error (command not legal now): syzygy_path\n");
             return false;
         }
         return load_syzygy(v);
     }},
    {"syzygy_probe_depth", "SyzygyProbeDepth", SPIN, 1, 100, nullptr, "1", "<plies>",
     "Probe the Syzygy tables only at nodes at least this many plies deep.", SHOW_PLAYER,
     [] { return number(syzygy_settings.probe_depth); },
     [](const std::string& v) {
         syzygy_settings.probe_depth = whole(v);
         return true;
     }},
    {"syzygy_probe_limit", "SyzygyProbeLimit", SPIN, 0, 7, nullptr, "7", "<men>",
     "Probe the Syzygy tables only in positions of at most this many men.", SHOW_PLAYER,
     [] { return number(syzygy_settings.probe_limit); },
     [](const std::string& v) {
         syzygy_settings.probe_limit = whole(v);
         return true;
     }},
    {"syzygy_50_move_rule", "Syzygy50MoveRule", CHECK, 0, 1, nullptr, "on", "<on/off>",
     "A win the fifty-move rule spoils counts as a draw.", SHOW_PLAYER,
     [] { return on_off(syzygy_settings.rule50); },
     [](const std::string& v) {
         syzygy_settings.rule50 = whole(v);
         return true;
     }},
    {"syzygy_verify", "SyzygyVerify", CHECK, 0, 1, nullptr, "on", "<on/off>",
     "Probe new or changed Syzygy tables in a separate process before using them.", SHOW_PLAYER,
     [] { return on_off(syzygy_settings.verify); },
     [](const std::string& v) {
         syzygy_settings.verify = whole(v);
         return true;
     }},
    {"egbb_path", "BitbasePath", TEXT, 0, 0, nullptr, "./egbb/", "<dir>",
     "Folder of the endgame bitbases (read after korvane.ini; at once in UCI).", SHOW_PLAYER,
     [] { return std::string(egbb_path); },
     [](const std::string& v) {
         // The length is tested after resolving, because the folder put in front may make a short
         // name too long. A path of exactly EGBB_PATH_MAX characters still passes.
         const std::string path = in_config_folder(v.c_str());
         if (path.size() > size_t(EGBB_PATH_MAX)) {
             print("Error (path too long): egbb_path\n");
             return false;
         }
         // The path is stored before the reload, which would otherwise read from the old folder.
         cmd_egbb_path(path.c_str());
         reload_bitbases();
         return true;
     }},
    {"egbb_cache_size", "BitbaseCache", SPIN, 0, EGBB_CACHE_MAX, nullptr, "4", "<MB>",
     "Cache of the endgame bitbases in megabytes.", SHOW_PLAYER, [] { return number(egbb_cache_size); },
     [](const std::string& v) {
         // Stored first, then reloaded, as with the path: in UCI the new size counts at once.
         cmd_egbb_cache_size(whole(v));
         reload_bitbases();
         return true;
     }},
    {"egbb_load_type", "BitbaseLoad", SPIN, 0, 3, nullptr, "1", "<0-3>",
     "Bitbases kept in memory: 0 none, 1 all 3- and 4-man, 3 all 5-man too.", SHOW_PLAYER,
     [] { return number(egbb_load_type); },
     [](const std::string& v) {
         cmd_egbb_load_type(whole(v));
         reload_bitbases();
         return true;
     }},
    {"weights", "Weights", TEXT, 0, 0, nullptr, "default", "<file>|default|save <file>",
     "Load evaluation terms from a file, return to the built-in ones, or write them.", SHOW_PLAYER,
     [] { return std::string(weights_source()); }, [](const std::string& v) { return cmd_weights(v.c_str()); }},
    {"use_nnue", "Use NNUE", CHECK, 0, 1, nullptr, "off", "<on/off>",
     "Evaluate with the net instead of the hand-written evaluation.", SHOW_PLAYER,
     [] { return on_off(nnue_is_on()); }, [](const std::string& v) { return cmd_use_nnue(v == "1"); }},
    {"nnue_file", "EvalFile", TEXT, 0, 0, nullptr, "default", "<file>|default",
     "Load the evaluation's net from a file, or return to the built-in net.", SHOW_PLAYER,
     [] { return std::string(nnue_file_source()); },
     [](const std::string& v) { return cmd_nnue_file(v.c_str()); }},
    {"resign", "Resign", SPIN, 100, 30000, nullptr, "600", "<cp>",
     "Resign when the score stays below minus this many centipawns.", SHOW_XBOARD,
     [] { return number(game.resign_value); },
     [](const std::string& v) {
         game.resign_value = whole(v);
         return true;
     }},
    {"log", "Log", CHECK, 0, 1, nullptr, "off", "<on/off>", "Record everything read and written in ./log/.",
     SHOW_XBOARD, [] { return on_off(log_on); },
     [](const std::string& v) {
         set_logging(whole(v));
         return true;
     }},
    {"eht", "EvalHash", SPIN, 0, HASH_MB_MAX, nullptr, "0", "<MB>",
     "Size of the evaluation hash table of each thread in megabytes (0: the smallest).", SHOW_CONSOLE,
     [] { return number(eht_megabytes()); },
     [](const std::string& v) {
         cmd_eht(whole(v));
         return true;
     }},
    {"pht", "PawnHash", SPIN, 0, HASH_MB_MAX, nullptr, "0", "<MB>",
     "Size of the pawn hash table of each thread in megabytes (0: the smallest).", SHOW_CONSOLE,
     [] { return number(pht_megabytes()); },
     [](const std::string& v) {
         cmd_pht(whole(v));
         return true;
     }},
    {"pvstyle", "PvStyle", SPIN, 0, 1, nullptr, "0", "<0/1>", "Style of the thinking lines (0 normal, 1 compact).",
     SHOW_CONSOLE, [] { return number(SEARCHER::pv_print_style); },
     [](const std::string& v) {
         // cmd_runsearch looks at this too: with 1 it leaves out the line of asterisks after each
         // position.
         SEARCHER::pv_print_style = whole(v);
         return true;
     }},
    {"tuning_options", "TuningOptions", CHECK, 0, 1, nullptr, "off", "<on/off>",
     "Front ends list the search knobs below too (for tuning runs).", SHOW_CONSOLE,
     [] { return on_off(tuning_options); },
     [](const std::string& v) {
         // Changes what listed() answers and nothing else, so a front end sees the knobs only if
         // this is on before it is sent the options.
         tuning_options = whole(v);
         return true;
     }},
    {"time_usage", "time_usage", SPIN, 10, 400, nullptr, "100", "<percent>",
     "Scale the time budgets of timed searches.", SHOW_TUNING,
     [] { return number(search_run.chess_clock.time_usage); },
     [](const std::string& v) {
         search_run.chess_clock.time_usage = whole(v);
         return true;
     }},
    {"clock_reserve", "clock_reserve", SPIN, 0, MAX_RESERVE, nullptr, "1500", "<ms>",
     "Milliseconds of the clock kept back against lag.", SHOW_TUNING,
     [] { return number(search_run.chess_clock.reserve); },
     [](const std::string& v) {
         search_run.chess_clock.reserve = whole(v);
         return true;
     }},
    {"smp_type", "smp_type", COMBO, 0, 2, "YBW ABDADA SHT", "YBW", "<YBW|ABDADA|SHT>",
     "How the threads share a search.", SHOW_TUNING,
     [] { return std::string(smp_type_names[int(search_params.smp_mode)]); },
     [](const std::string& v) {
         // An exact comparison is enough, since setting_value hands over the word in the table's
         // own spelling: "abdada" and "1" both arrive as "ABDADA", giving k = 1.
         for (int k = 0; k < 3; k++)
             if (v == smp_type_names[k]) search_params.smp_mode = SmpMode(k);
         return true;
     }},
    KNOB("smp_depth", smp_depth, 1, 10, "4", "Plies a node needs before helper threads may join it."),
    KNOB_SWITCH("use_iid", use_iid, "on", "Internal iterative deepening at nodes without a hash move."),
    KNOB_SWITCH("use_singular", use_singular, "off", "Extend a hash move that is singular."),
    KNOB("singular_margin", singular_margin, 0, 1000, "40", "Centipawns a singular move must stand out by."),
    KNOB("futility_margin", futility_margin, 0, 1000, "125", "Centipawns of the futility pruning margin."),
    KNOB("lmp_plies", lmp_plies, 0, 7, "2", "Late quiet moves are pruned up to this many plies left."),
    KNOB("lmp_base", lmp_base, 1, 64, "7", "... after this many moves."),
    KNOB("lmp_slope", lmp_slope, 0, 8, "0", "... plus this times the plies left, squared."),
    KNOB("rfp_plies", rfp_plies, 0, 12, "0", "Static null move by a linear margin up to these plies (0: off)."),
    KNOB("rfp_margin", rfp_margin, 0, 1000, "100", "... centipawns per ply left."),
    KNOB_SWITCH("lmr_log", lmr_log, "off", "Reductions grow with log(depth) x log(move number)."),
    KNOB_SWITCH("history_malus", history_malus, "off", "Quiet moves searched before a cutoff lose history."),
    KNOB_SWITCH("research_full", research_full, "off", "A reduced move that beats alpha is searched again unreduced."),
    KNOB_SWITCH("check_ext", check_ext, "off", "Checks are extended a ply off the main line too."),
    KNOB("qcheck_plies", qcheck_plies, 0, 3, "1", "Plies of quiet checks in the quiescence search."),
};
// Counted from the rows above, so adding one needs no change here.
const int setting_count = int(sizeof(settings) / sizeof(settings[0]));

#undef KNOB
#undef KNOB_SWITCH

// Compares with case, as commands are typed, and returns null for an unknown name. The first match
// wins, so two rows must not share a name.
const SETTING* find_setting(const char* name) {
    for (const SETTING& s : settings)
        if (!strcmp(name, s.name)) return &s;
    return nullptr;
}

// UCI option names are not case sensitive, so "multipv" finds "MultiPV". Null if no row has the
// name.
const SETTING* find_uci_setting(const char* name) {
    for (const SETTING& s : settings)
        if (!strcasecmp(name, s.uci_name)) return &s;
    return nullptr;
}

// Checks text against the row and writes its plain form to value: "007" becomes "7", "TRUE"
// becomes "1". On a refusal value is left untouched, and nothing is set in either case; calling
// the setter is left to the caller.
bool setting_value(const SETTING& s, const char* text, std::string& value) {
    switch (s.kind) {
    case SPIN: {
        long long v;
        // The range test belongs to the second branch only: a row with its own reader must keep
        // its result in range itself. If read_whole fails, v holds nothing, and the || stops
        // before it is compared.
        if (s.read ? !s.read(text, v) : !read_whole(text, v) || v < s.low || v > s.high) return false;
        value = number(v);
        return true;
    }
    case CHECK: {
        static const char* const words[] = {"off", "on", "0", "1", "false", "true"};
        // The words stand in off/on pairs, so an odd index means on: "true" is k = 5 and gives
        // '1', "0" is k = 2 and gives '0'. A new pair must keep that order.
        for (int k = 0; k < 6; k++)
            if (!strcasecmp(text, words[k])) {
                value = std::string(1, char('0' + k % 2));
                return true;
            }
        return false;
    }
    case COMBO: {
        // strtok_r writes nulls into the text it splits, so it works on a copy of the row's
        // choices.
        std::string words = s.choices;
        int k = 0;
        char* save = nullptr;
        // k counts the words, so a choice may be given by its position as well: for smp_type both
        // "sht" and "2" give "SHT".
        for (char* w = strtok_r(words.data(), " ", &save); w; w = strtok_r(nullptr, " ", &save), k++)
            if (!strcasecmp(text, w) || text == number(k)) {
                value = std::string(w);
                return true;
            }
        return false;
    }
    // Whatever text comes with a button is ignored.
    case BUTTON: value.clear(); return true;
    case TEXT:
        // An empty text is refused here, which is why set_uci_option replaces it with "<empty>"
        // beforehand.
        if (!*text) return false;
        value = text;
        return true;
    }
    return false;
}

// Runs a setting typed as a command. t is a list of words ended by a null, and t[0] must be a
// row's name or "cores", since the row found is used at once. used tells the caller how many words
// were taken. A bad value is reported and the rest of the line goes on.
OUTCOME on_setting(char** t, int& used, PARSE_STATE&) {
    // xboard's "cores" is the thread count
    const SETTING& s = *find_setting(strcmp(t[0], "cores") ? t[0] : "mt");
    if (s.kind == BUTTON) {
        s.set("");
        return GO_ON;
    }
    if (!t[1]) {
        // the book without a value shows its moves
        if (!strcmp(s.name, "book")) {
            // A null value asks for the book moves and leaves the switch alone.
            cmd_book(game.pos, nullptr);
            return GO_ON;
        }
        return missing_argument(t, used);
    }
    // Set before the value is checked, so that a bad value is still consumed and not taken for the
    // next command.
    used = 2;
    // the evaluation terms written to a file: an action, not a value
    if (!strcmp(s.name, "weights") && !strcmp(t[1], "save")) {
        if (!t[2]) return missing_argument(t, used);
        used = 3;
        cmd_weights(t[1], t[2]);
        return GO_ON;
    }
    std::string value;
    if (!setting_value(s, t[1], value)) {
        // The 1 points at the value's place in t, the word to be reported.
        bad_value(t, 1);
        return GO_ON;
    }
    s.set(value);
    return GO_ON;
}

// The UCI way in, with the same check and setters as on_setting. The value comes as one string, so
// a file name with blanks stays whole, where a typed command takes a single word.
void set_uci_option(const char* name, const std::string& text, bool has_value) {
    const SETTING* s = find_uci_setting(name);
    if (!s) {
        print("Error (no such option): %s\n", name);
        return;
    }
    // an empty string option is sent as "<empty>" or with no value at all
    std::string given = has_value ? text : "";
    // For text rows only: a number or a switch sent without a value stays empty and is reported as
    // a bad value below.
    if (s->kind == TEXT && given.empty()) given = "<empty>";
    std::string value;
    // A button skips the check, and its setter gets the empty string.
    if (s->kind != BUTTON && !setting_value(*s, given.c_str(), value)) {
        print("Error (bad value): %s %s\n", s->uci_name, given.c_str());
        return;
    }
    // a refusal is the setter's own one error line
    s->set(value);
}

namespace {

// A tuning row is listed for either protocol once tuning_options is on, whatever protocol_bit asks
// for.
bool listed(const SETTING& s, int protocol_bit) {
    return (s.shown & protocol_bit) || ((s.shown & SHOW_TUNING) && tuning_options);
}

}  // namespace

namespace {

// the words of a combo's choices
std::vector<std::string> choices_of(const SETTING& s) {
    // For COMBO rows only: the other rows have a null in choices, from which no string can be
    // made. The words are copied into out, so they outlive the local text that strtok_r cuts up.
    std::vector<std::string> out;
    std::string words = s.choices;
    char* save = nullptr;
    for (char* w = strtok_r(words.data(), " ", &save); w; w = strtok_r(nullptr, " ", &save)) out.push_back(w);
    return out;
}

}  // namespace

// Builds one feature line for each listed row from the value in force at the time of the call, not
// from default_value.
std::vector<std::string> xboard_option_lines() {
    std::vector<std::string> lines;
    for (const SETTING& s : settings) {
        if (!listed(s, SHOW_XBOARD)) continue;
        const std::string now = s.current();
        std::string line = std::string("feature option=\"") + s.name + " ";
        switch (s.kind) {
        // The order is value, lowest, highest: with its starting value the resign row reads
        // feature option="resign -spin 600 100 30000".
        case SPIN: line += "-spin " + now + " " + number(s.low) + " " + number(s.high); break;
        case CHECK: line += std::string("-check ") + (now == "on" ? "1" : "0"); break;
        case COMBO: {
            std::string list;
            for (const std::string& w : choices_of(s)) {
                // The separator goes before each word but the first, and the star marks the choice
                // in force: "*YBW /// ABDADA /// SHT ".
                if (!list.empty()) list += "/// ";
                list += (now == w ? "*" : "") + w + " ";
            }
            line += "-combo " + list;
            break;
        }
        case BUTTON: line += "-button"; break;
        case TEXT: line += std::string(strstr(s.values, "<file>") ? "-file " : "-path ") + now; break;
        }
        lines.push_back(line + "\"");
    }
    return lines;
}

// The UCI counterpart. What it sends as "default" is the value in force, so a setting changed
// before the list is sent shows up there and not the table's default.
std::vector<std::string> uci_option_lines() {
    std::vector<std::string> lines;
    for (const SETTING& s : settings) {
        if (!listed(s, SHOW_UCI)) continue;
        const std::string now = s.current();
        std::string line = std::string("option name ") + s.uci_name + " type ";
        switch (s.kind) {
        // With its starting value MultiPV reads "option name MultiPV type spin default 1 min 1 max
        // 64".
        case SPIN: line += "spin default " + now + " min " + number(s.low) + " max " + number(s.high); break;
        case CHECK: line += std::string("check default ") + (now == "on" ? "true" : "false"); break;
        case COMBO:
            line += "combo default " + now;
            for (const std::string& w : choices_of(s)) line += " var " + w;
            break;
        case BUTTON: line += "button"; break;
        // Writes an empty text as the same "<empty>" that set_uci_option puts in for a missing
        // one.
        case TEXT: line += "string default " + (now.empty() ? std::string("<empty>") : now); break;
        }
        lines.push_back(line);
    }
    return lines;
}

// One line for each row, tuning knobs included even while tuning_options is off. The brackets hold
// the table's default, not the value in force: the multipv line ends in "(1 to 64) [1]".
std::string settings_help() {
    std::string out;
    for (const SETTING& s : settings) {
        out += s.name;
        if (*s.values) out += std::string(" ") + s.values;
        out += std::string(" -- ") + s.help;
        if (s.kind == SPIN) out += " (" + number(s.low) + " to " + number(s.high) + ")";
        if (s.kind != BUTTON) out += std::string(" [") + s.default_value + "]";
        out += '\n';
    }
    return out;
}

// Divides a total over the threads and then over the three tables each has. 1024 MB on 4 threads
// is 256 each: 16 for evaluation, 8 for pawns and 232 for the main table.
void share_memory(int mb) {
    memory_mb = mb;
    // The inner max keeps the divisor from being 0. The outer one gives each thread at least 1 MB,
    // so a total smaller than the thread count is exceeded: 8 MB on 32 threads takes 32.
    const int share = std::max(1, mb / std::max(1, PROCESSOR::n_processors));
    // the evaluation and pawn tables are fastest small; the rest is the main table's
    const int eval = share / 16, pawn = share / 32;
    cmd_eht(eval);
    cmd_pht(pawn);
    cmd_ht(std::max(1, share - eval - pawn));
}

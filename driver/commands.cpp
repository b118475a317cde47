// The command interpreter: one token list in, commands run left to right, and
// after each one the decision whether the engine must think now.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "base/output.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "driver/io.h"
#include "driver/uci.h"
#include "eval/bitbase.h"
#include "search/clock.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/run.h"

static const char* const commands_recognized[] = {
    ". -- Send a search status update while analyzing.",
    "? -- Move now.",
    "accepted -- Response to the feature command.",
    "analyze -- Enter analyze mode.",
    "build <pgn> <book> <size> <half_plies> <color>\n\t<pgn> source file with pgn games\n\t<book> destination book file\n\t<size> Number of book entries to be used during book build\n\t<half_plies> Number of half plies considered\n\t<color> white/black postions",
    "book <on/off> -- Turns book usage on/off; without an argument shows the book moves.",
    "computer -- Inform Korvane that the opponent is also a computer chess engine.",
    "d -- Debugging command to print the current board.",
    "easy -- Turn off pondering.",
    "egbb_cache_size -- Set the egbb (endgame bitbase) cache size in megabytes (0 to 2047).",
    "egbb_load_type -- Set the egbb load type:\n\t 0 = none\n\t 1 = all 3/4 men\n\t 2 = selective loading of 5 men (not implemented yet)\n\t 3 = all 5 men",
    "egbb_path -- Set the egbb path.",
    "eht -- Set evaluation hash table size in megabytes (0 to 16383; 0 gives the smallest table).",
    "exclude <move>|all -- Leave root moves out of the analysis (include brings them back).",
    "exit -- Leave analysis mode.",
    "force -- Set the engine to play neither color ('force mode'). Stop clocks.",
    "go -- Leave force mode and set the engine to play the color that is on move.",
    "hard -- Turn on pondering (thinking on the opponent's time or permanent brain).",
    "help -- Produce this listing of supported commands.",
    "history -- Debugging command to print game history.",
    "ht -- Set hash table size in megabytes (0 to 16383; 0 gives the smallest table).",
    "include <move>|all -- Take excluded root moves back into the analysis.",
    "level -- level <MPS> <BASE> <INC> {Set time controls: MPS 0 means BASE is for the whole game; BASE in minutes or min:sec, INC in seconds}.",
    "log -- turn loggin on/onff.",
    "merge <book1> <book2> <book> <w1> <w2> \n\tMerge two books with weights <w1> and <w2> and save restult in book.",
    "mirror -- Debugging command to mirror the current board.",
    "moves -- Debugging command to print all possible moves for the current board.",
    "mt/cores   <N>      -- Set the number of parallel threads of execution to N (0 keeps one, more than 32 gives 32).",
    "          auto      -- Set to available logical cores.",
    "          auto-<R>  -- Set to (auto - R) logical cores.",
    "multipv <N> -- Analyze showing the N best moves, each with its line (1 to 64).",
    "name -- Tell korvane who you are.",
    "nnue_file <file>|default -- Load the evaluation's net from a file, or return to the built-in net.",
    "new -- Reset the board to the standard chess starting position.",
    "nopost -- do not show thinking.",
    "otim -- otim N {Set a clock that belongs to the opponent in centiseconds.}",
    "perft -- perft <depth> performs a move generation count to <depth> (1 to 20).",
    "pht -- Set pawn hash table size in megabytes (0 to 16383; 0 gives the smallest table).",
    "ping -- ping <N> {Answered with pong <N> once every command before it has been handled.}",
    "post -- Show thinking.",
    "protover -- protover <N> {Command sent immediately after the 'xboard' command.}",
    "pvstyle -- syle for pv output (0 normal, 1 compact).",
    "quit -- The chess engine should immediately exit.",
    "random -- This GnuChess command is ignored.",
    "rejected -- Response to the feature command.",
    "remove -- The user asks to back up full move.",
    "resign <RESIGN_VALUE> -- Sets resign value (100 to 30000 centipawns).",
    "result -- Sets the game result.",
    "runeval -- runeval <epdfile> runs the evalution function on EPD file <epdfile>.",
    "runsearch -- runsearch <epdfile> runs the engine search on EPD file <epdfile>.",
    "score -- score runs the evaluation function on the current position.",
    "sd -- sd <DEPTH> {The engine should limit its thinking to <DEPTH> ply (1 to 64; 64 is no limit).}",
    "setboard -- setboard <FEN> is used to set up FEN position <FEN>.",
    "st -- st <TIME> {Set time controls search time in seconds, fractions allowed (above 0, up to 16777).}",
    "syzygy_50_move_rule <on/off> -- A win the fifty-move rule spoils counts as a draw (default on).",
    "syzygy_path <dirs> -- Load the Syzygy tables of the folders <dirs> (separated by ':'); <empty> unloads them.",
    "syzygy_probe_depth <N> -- Probe the Syzygy tables only at nodes at least N plies deep (default 1).",
    "syzygy_probe_limit <N> -- Probe the Syzygy tables only in positions of at most N men (default 7).",
    "time -- time <N> {Set a clock that belongs to the engine in centiseconds.}",
    "time_usage <percent> -- Scale the time budgets of timed searches (10 to 400; 100 as built).",
    "uci -- Speak UCI for the rest of the session.",
    "undo -- The user asks to back up one half move.",
    "use_nnue <on/off> -- Evaluate with the net instead of the hand-written evaluation (default off).",
    "weights <file>|default|save <file> -- Load evaluation terms from a file, return to the built-in ones, or write them.",
    "xboard -- Request xboard mode (the default).",
    nullptr,
};

static OUTCOME on_option(char**, int&, PARSE_STATE&);

struct COMMAND {
    const char* name;
    HANDLER handler;
};

static const COMMAND command_table[] = {
    {"protover", on_protover},
    {"xboard", on_xboard},
    {"uci", on_uci},
    {"computer", on_nothing},
    {"post", on_post},
    {"nopost", on_nopost},
    {"ping", on_ping},
    {"random", on_nothing},
    {"option", on_option},
    {"?", on_move_now},
    {".", on_stat},
    {"accepted", on_nothing2},
    {"rejected", on_nothing2},
    {"name", on_name},
    {"st", on_st},
    {"time_usage", on_time_usage},
    {"weights", on_weights},
    {"use_nnue", on_use_nnue},
    {"nnue_file", on_nnue_file},
    {"sd", on_sd},
    {"level", on_level},
    {"time", on_time},
    {"otim", on_otim},
    {"hard", on_hard},
    {"easy", on_easy},
    {"force", on_force},
    {"exit", on_exit},
    {"result", on_result},
    {"quit", on_quit},
    {"clear_hash", on_clear_hash},
    {"new", on_new},
    {"setboard", on_setboard},
    {"undo", on_undo},
    {"remove", on_remove},
    {"go", on_go},
    {"analyze", on_analyze},
    {"ht", on_ht},
    {"pht", on_pht},
    {"eht", on_eht},
    {"mt", on_mt},
    {"cores", on_mt},
    {"egbb_path", on_egbb_path},
    {"egtpath", on_egtpath},
    {"egbb_cache_size", on_egbb_cache_size},
    {"egbb_load_type", on_egbb_load_type},
    {"syzygy_path", on_syzygy_path},
    {"syzygy_probe_depth", on_syzygy_setting},
    {"syzygy_probe_limit", on_syzygy_setting},
    {"syzygy_50_move_rule", on_syzygy_setting},
    {"book", on_book},
    {"build", on_build},
    {"merge", on_merge},
    {"log", on_log},
    {"smp_type", on_search_param},
    {"cluster_depth", on_search_param},
    {"message_poll_nodes", on_search_param},
    {"resign", on_resign},
    {"multipv", on_multipv},
    {"exclude", on_exclude},
    {"include", on_include},
    {"help", on_help},
    {"d", on_d},
    {"mirror", on_mirror},
    {"history", on_history},
    {"moves", on_moves},
    {"pvstyle", on_pvstyle},
    {"perft", on_perft},
    {"score", on_score},
    {"runeval", on_runeval},
    {"runsearch", on_runsearch},
};

static HANDLER find_handler(const char* word) {
    for (const COMMAND& c : command_table)
        if (!strcmp(word, c.name)) return c.handler;
    // the whole-number search settings have their own table
    if (find_search_knob(word)) return on_search_param;
    return on_move;
}

static bool one_of(const char* word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (!strcmp(word, w)) return true;
    return false;
}

// The two groups. Acting during a search are the commands a front end sends
// while the engine thinks and expects to take effect then: stopping it,
// asking for its status, the clocks, the game changing under it, and the
// handshake. Everything else waits for the search to end, so no table is
// resized, no thread count changed and no second search started under a
// running one. A command that only sets something joins the queue when the
// queue already holds commands, so its order among them is kept.
static ARRIVAL arrival(char** t) {
    const char* word = t[0];
    const bool queued = control::has_deferred();
    if (one_of(word, {"?", "quit"})) return ACT_NOW;
    if (!strcmp(word, "exit")) {
        // behind waiting commands it still ends the analysis at once
        if (queued && search_run.chess_clock.infinite) search_run.abort_search = 1;
        return queued ? WAITS : ACT_NOW;
    }
    if (!strcmp(word, "ping")) {
        // the answer to a ping sent while the engine thinks on its own move
        // comes after that move; pondering and analysis answer at once
        const CHESS_CLOCK& clock = search_run.chess_clock;
        const bool own_move = !clock.pondering && !clock.infinite && !SEARCHER::analysis_mode;
        return queued || own_move ? WAITS : ACT_NOW;
    }
    if (one_of(word, {".", "time", "otim", "easy", "hard", "post", "nopost"}))
        return queued ? WAITS : ACT_NOW;
    if (one_of(word, {"force", "new", "setboard", "undo", "remove", "result"})) return CHANGES_GAME;
    // the analysis starts again on the moves left in
    if (one_of(word, {"exclude", "include"})) return SEARCHER::analysis_mode ? CHANGES_GAME : WAITS;
    if (find_handler(word) != on_move || !coordinate_move(word)) return WAITS;
    // a move: the ponder rule decides at once; otherwise a legal one is a
    // change of the game and an illegal one is answered like any command
    if (search_run.chess_clock.pondering && !control::change_waiting()) return ACT_NOW;
    if (entered_move_legal(word)) return CHANGES_GAME;
    return queued ? WAITS : ACT_NOW;
}

bool parse_commands(char** commands, bool one_command) {
    int i = 0;
    for (int ran = 0; commands[i]; ran++) {
        // a front end's line is one command: what follows its arguments never runs
        if (one_command && ran > 0) break;
        if (in_search_poll) {
            const ARRIVAL a = arrival(commands + i);
            if (a != ACT_NOW) {
                if (a == CHANGES_GAME) control::game_changed();
                control::defer(commands + i, a == CHANGES_GAME);
                return true;
            }
        }
        PARSE_STATE st;
        int used = 1;
        OUTCOME o = find_handler(commands[i])(commands + i, used, st);
        if (o == RETURN_TRUE) return true;
        if (o == RETURN_FALSE) return false;
        i += used;

        // a move arriving while the engine ponders decides hit or miss
        if (st.move_entered && search_run.chess_clock.pondering) return ponder_rule(st.entered);
        // a search never starts another one from inside its input poll
        if (!st.play_now || game.result || in_search_poll) continue;
        // nor before the commands that came in with it have run
        if (control::has_deferred()) {
            start_later();
            continue;
        }
        if (SEARCHER::analysis_mode) {
            if (analysis_loop()) return true;
            continue;
        }
        if (game.plays(searcher.pos.player)) move_loop();
    }
    return true;
}

bool parse_line(char** commands) { return parse_commands(commands, protocol != PROTO_CONSOLE); }

OUTCOME missing_argument(char** t, int& used) {
    print("Error (missing argument): %s\n", t[0]);
    used = rest_of(t) + 1;
    return GO_ON;
}

bool bad_value(char** t, int k) {
    print("Error (bad value): %s %s\n", t[0], t[k]);
    return false;
}

bool int_value(char** t, int k, long long low, long long high, int& out) {
    const char* text = t[k];
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    if (end == text || *end || errno == ERANGE || v < low || v > high) return bad_value(t, k);
    out = int(v);
    return true;
}

bool real_value(char** t, int k, double low, double high, double& out) {
    const char* text = t[k];
    char* end = nullptr;
    errno = 0;
    const double v = strtod(text, &end);
    // not nan or inf: only digits, a point, a sign and an exponent
    if (end == text || *end || errno == ERANGE || !std::isfinite(v) || v < low || v > high ||
        strspn(text, "+-.0123456789eE") != strlen(text))
        return bad_value(t, k);
    out = v;
    return true;
}

bool switch_value(char** t, int k, bool& out) {
    const char* text = t[k];
    if (!strcmp(text, "on") || !strcmp(text, "1")) out = true;
    else if (!strcmp(text, "off") || !strcmp(text, "0")) out = false;
    else return bad_value(t, k);
    return true;
}


int rest_of(char** t) {
    int n = 0;
    while (t[n + 1]) n++;
    return n;
}

OUTCOME on_nothing(char**, int&, PARSE_STATE&) { return GO_ON; }

// "option NAME=VALUE" from the front end is the setting's own command
static OUTCOME on_option(char** t, int& used, PARSE_STATE& st) {
    if (!t[1]) return GO_ON;
    int inner = 1;
    const OUTCOME o = find_handler(t[1])(t + 1, inner, st);
    used = 1 + inner;
    return o;
}

// the first protocol word of the session decides it for good
OUTCOME on_xboard(char**, int&, PARSE_STATE&) {
    if (protocol == PROTO_CONSOLE) protocol = PROTO_XBOARD;
    if (protocol == PROTO_XBOARD) xboard_scores = true;
    return GO_ON;
}

OUTCOME on_uci(char** t, int& used, PARSE_STATE&) {
    if (protocol != PROTO_CONSOLE) {
        print("Error (unknown command): %s\n", t[0]);
        return GO_ON;
    }
    // the rest of the line is no xboard command any more
    used = rest_of(t) + 1;
    uci_start();
    return GO_ON;
}

OUTCOME on_nothing2(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    return GO_ON;
}

OUTCOME on_ping(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    print("pong %s\n", t[1]);
    return GO_ON;
}

OUTCOME on_post(char**, int&, PARSE_STATE&) {
    post_thinking = true;
    return GO_ON;
}

OUTCOME on_nopost(char**, int&, PARSE_STATE&) {
    post_thinking = false;
    return GO_ON;
}

OUTCOME on_protover(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    if (protocol == PROTO_CONSOLE) protocol = PROTO_XBOARD;
    if (protocol == PROTO_XBOARD) xboard_scores = true;
    print("feature name=1 myname=\"Korvane_%s\"\n", VERSION);
    print("feature sigint=0 sigterm=0\n");
    print("feature setboard=1 draw=0 colors=0\n");
    print("feature ping=1\n");
    print("feature exclude=1\n");
    print("feature smp=0 memory=0 egt=\"korvane,syzygy\"\n");
    print("feature option=\"log -check %d\"\n", log_on ? 1 : 0);
    print("feature option=\"clear_hash -button\"\n");
    print("feature option=\"resign -spin %d 100 30000\"\n", game.resign_value);
    print("feature option=\"weights -file default\"\n");
    print("feature option=\"use_nnue -check %d\"\n", nnue_is_on() ? 1 : 0);
    print("feature option=\"nnue_file -file %s\"\n", nnue_file_source());
    print_search_params();
    // before the loader is started (configuration, command line) nobody
    // would ever set the flag
    if (egbb_loader_started) wait_for_egbb_loader();
    print("feature done=1\n");
    return GO_ON;
}

OUTCOME on_name(char** t, int& used, PARSE_STATE&) {
    std::string text = "Hello ";
    used = rest_of(t) + 1;
    for (int k = 1; k < used; k++) text += t[k];
    print("%s!\n", text.c_str());
    return GO_ON;
}

OUTCOME on_force(char**, int&, PARSE_STATE&) {
    control::game_changed();
    game.force();
    return GO_ON;
}

OUTCOME on_quit(char**, int&, PARSE_STATE&) {
    // a running search ends at once; the commands that came before "quit"
    // still run, then the program ends
    if (in_search_poll) {
        quit_requested = true;
        search_run.abort_search = 1;
        return RETURN_FALSE;
    }
    quit_program();
}

void quit_program() {
    if (protocol != PROTO_UCI) print("Bye Bye\n");
    end_program(0);
}

OUTCOME on_new(char**, int&, PARSE_STATE&) {
    control::game_changed();
    PROCESSOR::clear_hash_tables();
    searcher.new_board();
    game.result = 0;
    game.play(black);
    return GO_ON;
}

// hply of a FEN's counters, or -1 when they are unusable
int fen_hply(const char* fen) {
    char side = 0;
    const char* p = strchr(fen, ' ');
    if (!p) return -1;
    side = p[1];
    for (int skip = 0; skip < 3 && p; skip++) p = strchr(p + 1, ' ');
    long fifty = 0, number = 1;
    if (p && isdigit((unsigned char)p[1])) {
        char* end;
        fifty = strtol(p + 1, &end, 10);
        if (*end == ' ' && isdigit((unsigned char)end[1])) number = strtol(end + 1, nullptr, 10);
    }
    if (fifty < 0 || fifty > MAX_GAME_PLY || number < 1 || number > MAX_GAME_PLY) return -1;
    long hply = 2 * (number - 1) + (side == 'b');
    return hply < MAX_GAME_PLY ? int(hply) : -1;
}

OUTCOME on_setboard(char** t, int& used, PARSE_STATE&) {
    used = 1;
    std::string fen;
    bool whole = true;
    for (int k = 1; k <= 4; k++) {
        if (!t[k]) { whole = false; break; }
        fen += t[k];
        fen += ' ';
        used++;
    }
    for (int k = 5; whole && k <= 6 && t[k] && isdigit((unsigned char)t[k][0]); k++) {
        fen += t[k];
        fen += ' ';
        used++;
    }
    // the set-up text is kept in a 128-character record
    if (!whole || fen.size() >= sizeof HIST_STACK::start_fen || !POSITION::fen_ok(fen.c_str()) ||
        fen_hply(fen.c_str()) < 0) {
        print("tellusererror Illegal position\n");
        return GO_ON;
    }
    control::game_changed();
    PROCESSOR::clear_hash_tables();
    searcher.set_board(fen.c_str());
    game.result = 0;
    return GO_ON;
}

OUTCOME on_go(char**, int&, PARSE_STATE& st) {
    game.play(searcher.pos.player);
    st.play_now = true;
    return GO_ON;
}

OUTCOME on_help(char**, int&, PARSE_STATE&) {
    // straight to the console: the listing is not worth a place in the log
    l_lock(lock_io);
    for (int k = 0; commands_recognized[k]; k++) {
        fputs(commands_recognized[k], stdout);
        fputc('\n', stdout);
    }
    fflush(stdout);
    l_unlock(lock_io);
    return GO_ON;
}

OUTCOME on_d(char**, int&, PARSE_STATE&) {
    searcher.pos.print_board();
    return GO_ON;
}

OUTCOME on_mirror(char**, int&, PARSE_STATE&) {
    searcher.mirror();
    // the history holds the moves of the unmirrored game: set the mirrored
    // position up afresh so no take-back can replay them on it
    char fen[128];
    searcher.pos.get_fen(fen);
    searcher.set_board(fen);
    return GO_ON;
}

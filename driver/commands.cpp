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
#include "base/text.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/interp.h"
#include "driver/io.h"
#include "driver/settings.h"
#include "driver/uci.h"
#include "eval/bitbase.h"
#include "search/clock.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/run.h"

static OUTCOME on_option(char**, int&, PARSE_STATE&);

struct COMMAND {
    const char* name;
    HANDLER handler;
    const char* help;   // "<arguments> -- what it does"; nullptr: a protocol word, not listed
};

// Every command but the settings (driver/settings.cpp has those), in the order
// "help" lists them.
static const COMMAND command_table[] = {
    {"?", on_move_now, "-- Move now."},
    {".", on_stat, "-- Print a search status line while analysing."},
    {"accepted", on_nothing2, "<feature> -- The front end's answer to a feature (ignored)."},
    {"analyze", on_analyze, "-- Enter analysis mode."},
    {"bench", on_bench, "[<depth>] -- Search a fixed set of positions to <depth> (default 11) under fixed settings; "
                        "print the total nodes (Bench:) and the speed."},
    {"build", on_build,
     "<pgn> <book> <size> <half_plies> <color> -- Build an opening book from the games of a PGN file:\n"
     "\t<pgn> source file with PGN games\n\t<book> book file to write\n"
     "\t<size> number of book entries used while building\n\t<half_plies> half-moves of each game read\n"
     "\t<color> white or black positions"},
    {"cluster_depth", on_nothing2, nullptr},
    {"computer", on_nothing, "-- The opponent is a chess engine too (ignored)."},
    {"cores", on_setting, "<N> -- The same as mt (xboard)."},
    {"d", on_d, "-- Print the board and its FEN."},
    {"easy", on_easy, "-- Turn off pondering."},
    {"egtpath", on_egtpath, "syzygy|korvane <dir> -- Set the folder of the Syzygy tables or the bitbases (xboard)."},
    {"exclude", on_exclude, "<move>|all -- Leave root moves out of the analysis (include brings them back)."},
    {"exit", on_exit, "-- Leave analysis mode."},
    {"force", on_force, "-- Play neither colour: moves are entered for both sides."},
    {"go", on_go, "-- Leave force mode and play the colour on move."},
    {"hard", on_hard, "-- Turn on pondering (thinking on the opponent's time)."},
    {"help", on_help, "-- Print this list of commands and settings."},
    {"history", on_history, "-- Print the moves of the game with their records."},
    {"include", on_include, "<move>|all -- Take excluded root moves back into the analysis."},
    {"level", on_level,
     "<MPS> <BASE> <INC> -- Set the time control: MPS moves (0: the whole game) in BASE minutes or min:sec, "
     "INC seconds added a move."},
    {"memory", on_memory, "<MB> -- Share MB megabytes between the hash tables of every thread (xboard)."},
    {"merge", on_merge, "<book1> <book2> <book> <w1> <w2> -- Merge two books with weights w1 and w2 into book."},
    {"message_poll_nodes", on_nothing2, nullptr},
    {"mirror", on_mirror, "-- Mirror the board: colours, side to move and castling rights swapped."},
    {"moves", on_moves, "-- Print every legal move of the position."},
    {"name", on_name, "<name> -- Tell Korvane who you are."},
    {"new", on_new, "-- Start a new game from the starting position, the engine playing black."},
    {"nopost", on_nopost, "-- Do not show thinking."},
    {"option", on_option, "<setting>=<value> -- Set a setting (xboard); the same as \"<setting> <value>\"."},
    {"otim", on_otim, "<N> -- Set the opponent's clock in centiseconds."},
    {"perft", on_perft, "<depth> -- Count the move tree to <depth> (1 to 20), root move by root move."},
    {"ping", on_ping, "<N> -- Answered with pong <N> once every command before it has been handled."},
    {"post", on_post, "-- Show thinking."},
    {"protover", on_protover, "<N> -- Start of an xboard session: the engine lists its features."},
    {"quit", on_quit, "-- Leave the program."},
    {"random", on_nothing, "-- Ignored (a GNU Chess command)."},
    {"rejected", on_nothing2, "<feature> -- The front end's answer to a feature (ignored)."},
    {"remove", on_remove, "-- Take back the last full move."},
    {"result", on_result, "<result> {<comment>} -- The game has ended."},
    {"runeval", on_runeval, "<epdfile> -- Evaluate every position of an EPD file and its mirror image."},
    {"runsearch", on_runsearch, "<epdfile> -- Search every position of an EPD file under the current limits."},
    {"score", on_score, "-- Print the evaluation of the position."},
    {"sd", on_sd, "<depth> -- Search to at most <depth> plies (1 to 64; 64 is no limit)."},
    {"setboard", on_setboard, "<FEN> -- Set up the position <FEN>."},
    {"st", on_st, "<seconds> -- Search this long a move, fractions allowed (above 0, up to 16777)."},
    {"time", on_time, "<N> -- Set the engine's clock in centiseconds."},
    {"uci", on_uci, "-- Speak UCI for the rest of the session."},
    {"undo", on_undo, "-- Take back the last half-move."},
    {"variant", on_variant, "normal|fischerandom -- Standard chess or Chess960 (castling written O-O / O-O-O); new returns to normal."},
    {"xboard", on_xboard, "-- Speak xboard (the default)."},
};

static std::string commands_help() {
    std::string out;
    for (const COMMAND& c : command_table) {
        if (!c.help) continue;
        out += c.name;
        out += ' ';
        out += c.help;
        out += '\n';
    }
    return out;
}

static HANDLER find_handler(const char* word) {
    for (const COMMAND& c : command_table)
        if (!strcmp(word, c.name)) return c.handler;
    if (find_setting(word)) return on_setting;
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
    // a long command works on the game position: nothing else touches it meanwhile
    if (in_long_command) return WAITS;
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
        if (game.plays(game.pos.player)) move_loop();
    }
    return true;
}

bool parse_line(char** commands) { return parse_commands(commands, protocol != PROTO_CONSOLE); }

void command_loop() {
    static char buffer[INPUT_BUFFER];
    char* commands[MAX_TOKENS];
    for (;;) {
        if (protocol != PROTO_UCI && !run_waiting_commands()) break;
        if (quit_requested) quit_program();
        if (!read_line(buffer)) break;
        if (protocol == PROTO_UCI) {
            if (!uci_line(buffer)) break;
            continue;
        }
        const int n = tokenize(buffer, commands);
        commands[n] = nullptr;
        if (!parse_line(commands)) break;
    }
}

// Drops the rest of the list, since its tokens were meant as arguments. "level 40 5" lacks one,
// gives used = 3, and neither number is tried as a command.
OUTCOME missing_argument(char** t, int& used) {
    print("Error (missing argument): %s\n", t[0]);
    used = rest_of(t) + 1;
    return GO_ON;
}

// Always false, so a check can report and fail in one return statement. It does not touch `used`,
// which the handler must have set already.
bool bad_value(char** t, int k) {
    print("Error (bad value): %s %s\n", t[0], t[k]);
    return false;
}

// Accepts a whole decimal number from low to high, both included. The limits must themselves fit
// int, because the cast below relies on them.
bool int_value(char** t, int k, long long low, long long high, int& out) {
    const char* text = t[k];
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left from an
    // earlier call would refuse a good number.
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    // No digits at all, trailing characters as in "12x", overflow and a value outside the limits
    // all end in the same error.
    if (end == text || *end || errno == ERANGE || v < low || v > high) return bad_value(t, k);
    out = int(v);
    return true;
}

// Both limits are included; a caller that must exclude one, such as on_st with zero, tests for it
// afterwards. Exponents are allowed, so "1e3" is 1000.
bool real_value(char** t, int k, double low, double high, double& out) {
    const char* text = t[k];
    char* end = nullptr;
    errno = 0;
    // strtod also takes leading blanks and hexadecimal numbers such as "0x10"; the character test
    // below refuses them.
    const double v = strtod(text, &end);
    // not nan or inf: only digits, a point, a sign and an exponent
    if (end == text || *end || errno == ERANGE || !std::isfinite(v) || v < low || v > high ||
        strspn(text, "+-.0123456789eE") != strlen(text))
        return bad_value(t, k);
    out = v;
    return true;
}

// Only these four spellings count, in lower case; any other text is an error and keeps the former
// setting.
bool switch_value(char** t, int k, bool& out) {
    const char* text = t[k];
    if (!strcmp(text, "on") || !strcmp(text, "1")) out = true;
    else if (!strcmp(text, "off") || !strcmp(text, "0")) out = false;
    else return bad_value(t, k);
    return true;
}


// Counts the tokens behind t[0], which must not be null itself because the scan begins at t[1].
// For "name", "a", "b" and the closing null it gives 2, so rest_of(t) + 1 takes the whole list.
int rest_of(char** t) {
    int n = 0;
    while (t[n + 1]) n++;
    return n;
}

// Takes the word alone: `used` stays 1, and a token behind it is run as the next command.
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
    // Tests the value the line above may just have set. In a session already given to another
    // protocol, neither line changes anything.
    if (protocol == PROTO_XBOARD) xboard_scores = true;
    return GO_ON;
}

OUTCOME on_uci(char** t, int& used, PARSE_STATE&) {
    // A second "uci" is refused as well once the protocol is set. Here `used` stays 1, so the
    // tokens behind it are still run as commands.
    if (protocol != PROTO_CONSOLE) {
        print("Error (unknown command): %s\n", t[0]);
        return GO_ON;
    }
    // the rest of the line is no xboard command any more
    used = rest_of(t) + 1;
    uci_start();
    return GO_ON;
}

// Swallows the feature name that follows. Without that, "accepted setboard" would go on to run
// setboard.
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
    print("feature smp=1 memory=1 egt=\"korvane,syzygy\"\n");
    print("feature variants=\"normal,fischerandom\"\n");
    for (const std::string& line : xboard_option_lines()) print("%s\n", line.c_str());
    // before the loader is started (configuration, command line) nobody
    // would ever set the flag
    if (egbb_loader_started) wait_for_egbb_loader();
    print("feature done=1\n");
    return GO_ON;
}

OUTCOME on_name(char** t, int& used, PARSE_STATE&) {
    std::string text = "Hello ";
    // The whole rest of the line belongs to the name, so none of its words is run as a command.
    used = rest_of(t) + 1;
    for (int k = 1; k < used; k++) text += t[k];
    print("%s!\n", text.c_str());
    return GO_ON;
}

OUTCOME on_force(char**, int&, PARSE_STATE&) {
    // Needed even without a waiting search result to stop: the counted change is what makes
    // control::stale true for a search begun earlier.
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
    // a variant comes after new, for that game only
    if (protocol != PROTO_UCI) set_chess960(false, CASTLE_KING_STEP);
    start_new_game();
    game.play(black);
    return GO_ON;
}

OUTCOME on_variant(char** t, int& used, PARSE_STATE&) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    if (!strcmp(t[1], "normal")) {
        set_chess960(false, CASTLE_KING_STEP);
    } else if (!strcmp(t[1], "fischerandom")) {
        set_chess960(true, CASTLE_O_O);
    } else {
        print("Error (unsupported variant): %s\n", t[1]);
    }
    return GO_ON;
}

// hply of a FEN's counters, or -1 when they are unusable
int fen_hply(const char* fen) {
    // Turns side and move number into half moves from the start: black to move at move 3 gives 2 *
    // 2 + 1 = 5.
    char side = 0;
    const char* p = strchr(fen, ' ');
    if (!p) return -1;
    side = p[1];
    // Starting at the blank before the side, three steps lead to the blank before the fifty-move
    // counter. p becomes null when the fields run out.
    for (int skip = 0; skip < 3 && p; skip++) p = strchr(p + 1, ' ');
    // Stand for absent counters, so a FEN of four fields gives 0 with white to move and 1 with
    // black.
    long fifty = 0, number = 1;
    // on_setboard leaves a blank at the end of its text, so a blank alone does not prove that a
    // counter follows.
    if (p && isdigit((unsigned char)p[1])) {
        char* end;
        fifty = strtol(p + 1, &end, 10);
        if (*end == ' ' && isdigit((unsigned char)end[1])) number = strtol(end + 1, nullptr, 10);
    }
    // Limits the number before it is doubled, so even a value that strtol cut to the end of long
    // cannot overflow below.
    if (fifty < 0 || fifty > MAX_GAME_PLY || number < 1 || number > MAX_GAME_PLY) return -1;
    long hply = 2 * (number - 1) + (side == 'b');
    // A second limit is needed because doubling can pass MAX_GAME_PLY although the move number did
    // not.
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
    if (!whole || !setup_acceptable(fen.c_str())) {
        print("tellusererror Illegal position\n");
        return GO_ON;
    }
    control::game_changed();
    PROCESSOR::clear_hash_tables();
    game.set_board(fen.c_str());
    game.result = 0;
    return GO_ON;
}

OUTCOME on_go(char**, int&, PARSE_STATE& st) {
    game.play(game.pos.player);
    st.play_now = true;
    return GO_ON;
}

OUTCOME on_help(char**, int&, PARSE_STATE&) {
    const std::string text = "Commands:\n" + commands_help() +
                             "\nSettings, at the prompt, in korvane.ini or as the front end's options (default in brackets):\n" +
                             settings_help();
    // straight to the console: the listing is not worth a place in the log
    l_lock(lock_io);
    fputs(text.c_str(), stdout);
    fflush(stdout);
    l_unlock(lock_io);
    return GO_ON;
}

OUTCOME on_d(char**, int&, PARSE_STATE&) {
    show_board();
    return GO_ON;
}

OUTCOME on_mirror(char**, int&, PARSE_STATE&) {
    game.mirror();
    // the history holds the moves of the unmirrored game: set the mirrored
    // position up afresh so no take-back can replay them on it
    char fen[128];
    game.pos.get_fen(fen);
    game.set_board(fen);
    return GO_ON;
}

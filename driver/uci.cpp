// The UCI session: handshake, options, positions, and searches that answer
// with exactly one "bestmove". Everything the rest of the engine prints
// becomes "info string" (driver/io.cpp); the search reports through the
// functions at the end of this file.
#include "driver/uci.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "book/probe.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/interp.h"
#include "driver/io.h"
#include "driver/settings.h"
#include "eval/bitbase.h"
#include "eval/wdl.h"
#include "search/clock.h"
#include "search/hash.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/rules.h"
#include "search/run.h"
#include "search/syzygy.h"
#include "smp/thread.h"

namespace {

constexpr int CURRMOVE_AFTER_MS = 1000;
constexpr int MAX_CLOCK_MS = 1 << 30;

// ---------------------------------------------------------------- text

std::vector<char*> split_words(char* line) {
    std::vector<char*> t;
    char* save = nullptr;
    for (char* p = strtok_r(line, " \t\r\n", &save); p; p = strtok_r(nullptr, " \t\r\n", &save)) t.push_back(p);
    return t;
}

bool same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// words joined by single spaces
void add_word(std::string& text, const char* word) {
    if (!text.empty()) text.push_back(' ');
    text.append(word);
}

std::string number(long long v) { return std::to_string(v); }

// a whole decimal number in [low, high], nothing else
bool whole_number(const char* text, long long low, long long high, long long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end;
    const long long v = strtoll(text, &end, 10);
    if (*end || errno || v < low || v > high) return false;
    out = v;
    return true;
}

// coordinate move text, lower case promotion as UCI wants it
std::string move_text(u32 move) {
    if (!move) return "0000";
    char t[16];
    mov_strx(move, t);
    for (char* p = t; *p; p++) *p = char(tolower((unsigned char)*p));
    return t;
}

// ---------------------------------------------------------------- options

// "setoption name <id> [value <x>]": both may hold spaces
void set_option(const std::vector<char*>& t, size_t at) {
    if (at >= t.size() || !same(t[at], "name")) {
        print("Error (setoption without a name)\n");
        return;
    }
    std::string name, value;
    bool has_value = false;
    size_t i = at + 1;
    for (; i < t.size() && !same(t[i], "value"); i++) add_word(name, t[i]);
    if (i < t.size()) {
        has_value = true;
        for (i++; i < t.size(); i++) add_word(value, t[i]);
    }
    set_uci_option(name.c_str(), value, has_value);
}

// ---------------------------------------------------------------- positions

// a refused "position" leaves no position to search: "go" answers 0000
// until the next good one
bool position_refused = false;

// "position startpos|fen <fen> [moves ...]": a bad set-up is refused; the
// moves are made up to the first illegal one
void set_position(const std::vector<char*>& t, size_t at) {
    // the game that stood before, to tell whether this one only adds moves
    const std::string before_fen = HIST_STACK::start_fen;
    std::vector<u32> before_moves;
    for (int i = setup_hply(); i < game.pos.hply; i++) before_moves.push_back(game.pos.hstack[i].move);

    std::string fen;
    size_t i = at;
    if (i < t.size() && same(t[i], "startpos")) {
        fen = start_fen;
        i++;
    } else if (i < t.size() && same(t[i], "fen")) {
        int fields = 0;
        for (i++; i < t.size() && !same(t[i], "moves"); i++, fields++) add_word(fen, t[i]);
        // two counters at most after the four fields that place the men
        if (fields < 4 || fields > 6 || !setup_acceptable(fen.c_str())) {
            print("Error (illegal position, no search until the next position): %s\n", fen.c_str());
            position_refused = true;
            return;
        }
    } else {
        print("Error (position needs startpos or fen, no search until the next position)\n");
        position_refused = true;
        return;
    }
    if (i < t.size() && !same(t[i], "moves")) {
        print("Error (unexpected word in position, no search until the next position): %s\n", t[i]);
        position_refused = true;
        return;
    }
    position_refused = false;
    // the game's own search state (its first search, the book window) goes
    // on when the position only adds moves to the game, as moves do in xboard
    const int first_search = SEARCHER::first_search, last_book_move = SEARCHER::last_book_move;
    game.set_board(fen.c_str());
    std::vector<u32> moves;
    const auto keep_game_state = [&] {
        if (fen == before_fen && moves.size() >= before_moves.size() &&
            std::equal(before_moves.begin(), before_moves.end(), moves.begin())) {
            SEARCHER::first_search = first_search;
            SEARCHER::last_book_move = last_book_move;
        }
    };
    for (i++; i < t.size(); i++) {
        const u32 move = game.pos.hply < MAX_GAME_PLY ? legal_move(t[i]) : 0;
        if (!move) {
            print("Error (illegal move, the position before it is set): %s\n", t[i]);
            keep_game_state();
            return;
        }
        game.pos.do_move(move);
        moves.push_back(move);
    }
    keep_game_state();
}

void new_game() {
    start_new_game();
    SEARCHER::last_book_move = 0;
    game.resign_count = 0;
}

// ---------------------------------------------------------------- searching

struct GO_STATE {
    bool running = false;       // find_best is on the stack
    bool wait_for_stop = false; // infinite or ponder: bestmove only after stop or ponderhit
    bool stopped = false;
    bool ponder_budget = false; // a clock or a move time waits for the ponder hit
    int mate_moves = 0;         // "go mate": stop at a mate this short
};
GO_STATE go_state;
bool debug_mode = false;

// A number of "go", as a front end may send it: a negative one counts as 0
// and one beyond `high` as `high`, each said in one line. False when the
// text is no whole number.
bool go_number(const char* word, const char* text, long long high, long long& out) {
    if (!text) return false;
    const char* digits = text + (*text == '-' || *text == '+');
    if (!*digits || strspn(digits, "0123456789") != strlen(digits)) return false;
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    // too many digits for the type: as far as it reaches
    if (errno == ERANGE) v = *text == '-' ? -1 : high;
    const long long used = std::clamp<long long>(v, 0, high);
    if (used != v || errno == ERANGE) print("go %s %s is out of range, %lld is used\n", word, text, used);
    out = used;
    return true;
}

// what "go" names: the limits given (-1: not given)
struct GO_LIMITS {
    long long wtime = -1, btime = -1, winc = -1, binc = -1, movestogo = -1, depth = -1, nodes = -1, movetime = -1,
              mate = -1;
    bool infinite = false, ponder = false;
    SEARCH_LIMITS search;   // the root moves and the node limit, for the search
};

// false when the line cannot be searched (a value that is no number)
bool read_go(const std::vector<char*>& t, size_t at, GO_LIMITS& g) {
    struct FIELD {
        const char* word;
        long long* value;
        long long high;
    };
    const FIELD fields[] = {{"wtime", &g.wtime, MAX_CLOCK_MS},       {"btime", &g.btime, MAX_CLOCK_MS},
                            {"winc", &g.winc, MAX_CLOCK_MS},         {"binc", &g.binc, MAX_CLOCK_MS},
                            {"movestogo", &g.movestogo, 1000},       {"depth", &g.depth, NO_DEPTH_LIMIT},
                            {"nodes", &g.nodes, LLONG_MAX},          {"movetime", &g.movetime, NO_TIME_LIMIT - 1},
                            {"mate", &g.mate, (NO_DEPTH_LIMIT - 2) / 2}};
    for (size_t i = at; i < t.size(); i++) {
        if (same(t[i], "infinite")) { g.infinite = true; continue; }
        if (same(t[i], "ponder")) { g.ponder = true; continue; }
        if (same(t[i], "searchmoves")) {
            for (; i + 1 < t.size(); i++) {
                const u32 m = legal_move(t[i + 1]);
                if (!m) break;
                if (g.search.search_moves_count < MAX_MOVES) g.search.search_moves[g.search.search_moves_count++] = m;
            }
            continue;
        }
        const FIELD* f = nullptr;
        for (const FIELD& x : fields)
            if (same(t[i], x.word)) f = &x;
        if (!f) {
            print("Error (unknown word in go): %s\n", t[i]);
            continue;
        }
        if (!go_number(f->word, i + 1 < t.size() ? t[i + 1] : nullptr, f->high, *f->value)) {
            // a limit misread could run without end or move at once
            print("Error (go %s needs a number, no search)\n", f->word);
            return false;
        }
        i++;
    }
    return true;
}

void go(const std::vector<char*>& t, size_t at) {
    // a count of the move tree, no search and no bestmove
    if (at < t.size() && same(t[at], "perft")) {
        const char* text = at + 1 < t.size() ? t[at + 1] : "";
        long long depth;
        if (whole_number(text, 1, 20, depth)) cmd_perft_split(int(depth));
        else print("Error (bad value): perft %s\n", text);
        return;
    }
    CHESS_CLOCK& c = search_run.chess_clock;
    const bool white_moves = game.pos.player == white;
    GO_LIMITS g;
    const bool readable = read_go(t, at, g);
    // after "quit" no search starts
    if (quit_requested) return;
    if (!readable || position_refused) {
        send_line("bestmove 0000");
        return;
    }
    const long long wtime = g.wtime, btime = g.btime, movetime = g.movetime, depth = g.depth, nodes = g.nodes,
                    mate = g.mate;
    const long long winc = std::max(g.winc, 0LL), binc = std::max(g.binc, 0LL), movestogo = std::max(g.movestogo, 0LL);
    const bool infinite = g.infinite, ponder_go = g.ponder;

    const long long other = white_moves ? btime : wtime;
    // a clock given for the other side only still limits the search
    const long long own = (white_moves ? wtime : btime) >= 0 ? (white_moves ? wtime : btime) : other;
    c.max_st = NO_TIME_LIMIT;
    c.max_sd = NO_DEPTH_LIMIT;
    c.moves_to_go = 0;
    c.pondering = 0;
    c.infinite = 0;
    bool budget = false;
    if (movetime >= 0) {
        c.max_st = int(movetime);
        budget = true;
    } else if (own >= 0) {
        c.p_time = int(own);
        c.o_time = int(std::max(other, 0LL));
        c.inc = int(white_moves ? winc : binc);
        c.mps = 0;
        c.moves_to_go = int(movestogo);
        budget = true;
    }
    // a depth of 0 still completes the first iteration
    if (depth >= 0) c.max_sd = int(depth);
    if (mate >= 0 && depth < 0) c.max_sd = int(2 * mate + 2);
    // no count is no limit: 0 nodes is the least a search takes
    if (nodes >= 0) g.search.max_nodes = u64(std::max(nodes, 1LL));
    // without a budget the search runs until a limit or "stop" ends it
    if (!budget || infinite) c.infinite = 1;
    if (budget && depth >= 0 && movetime < 0) {
        // the clock rules give no time to a depth-limited search: the depth decides
        c.infinite = 1;
    }
    const bool limited = depth >= 0 || nodes >= 0 || mate >= 0 || budget;
    go_state = GO_STATE();
    go_state.wait_for_stop = infinite || ponder_go || !limited;
    go_state.mate_moves = int(std::max(mate, 0LL));
    if (ponder_go) {
        c.pondering = 1;
        c.infinite = 1;
        go_state.ponder_budget = budget && !infinite;
    }

    u32 best = 0;
    if (game.pos.hply < MAX_GAME_PLY) {
        main_searcher->set_root(game.pos);
        control::search_starts(game.pos);
        go_state.running = true;
        g.search.multi_pv = multi_pv;
        best = run_search(*main_searcher, g.search);
        go_state.running = false;
    }
    // an endless search that ended by itself still waits for its "stop"
    static char buffer[INPUT_BUFFER];
    while (go_state.wait_for_stop && !go_state.stopped && !input_ended && read_line(buffer)) uci_poll_line(buffer);
    c.infinite = 0;
    c.pondering = 0;
    // "quit" ended the search: no move
    if (quit_requested) return;

    // nothing in UCI changes the game under a search; the guard still
    // completes the move from the game position, and never lets a wrong one out
    if (best && !control::may_announce(best)) best = 0;
    u32 reply = 0;
    if (best) {
        game.pos.do_move(best);
        reply = expected_reply(best);
        game.pos.undo_move();
    }
    if (reply) send_line("bestmove %s ponder %s", move_text(best).c_str(), move_text(reply).c_str());
    else send_line("bestmove %s", move_text(best).c_str());
}

// ---------------------------------------------------------------- commands

void handshake() {
    send_line("id name Korvane_%s", VERSION);
    send_line("id author the Korvane developers");
    for (const std::string& line : uci_option_lines()) send_line("%s", line.c_str());
    send_line("uciok");
}

// where the line's command stands: its first word, when the protocol knows it
size_t command_at(const std::vector<char*>& t) {
    static const char* const known[] = {"uci", "debug", "isready", "setoption", "register", "ucinewgame",
                                        "position", "go", "stop", "ponderhit", "quit", "bench", "d"};
    if (!t.empty())
        for (const char* k : known)
            if (!strcmp(t[0], k)) return 0;
    return t.size();
}

void ponder_hit() {
    CHESS_CLOCK& c = search_run.chess_clock;
    if (!c.pondering) return;
    c.pondering = 0;
    go_state.wait_for_stop = false;
    if (!go_state.running) return;   // the search already ended: bestmove at once
    if (!go_state.ponder_budget) return;
    ponder_hit_budget();
}

// ---------------------------------------------------------------- reports

// per mille of the main thread's table written by this search
int hash_full() {
    const TT_ENTRY* tab = processors[0]->hash_tab[0];
    if (!tab) return 0;
    const u32 n = std::min<u32>(1000, u32(PROCESSOR::hash_tab_mask) + 1);
    u32 used = 0;
    for (u32 i = 0; i < n; i++) {
        const u64 d = tt_load(tab[i].data);
        if (d && tt_age(d) == PROCESSOR::age) used++;
    }
    return int(used * 1000 / n);
}

std::string score_text(int score) {
    if (score > rules::MATE_DISPLAY_LIMIT) return "mate " + number(((MATE_SCORE - score) / rules::MATE_PLY_STEP + 1) / 2);
    if (score < -rules::MATE_DISPLAY_LIMIT) {
        const int plies = (score + MATE_SCORE) / rules::MATE_PLY_STEP - 1;
        return "mate -" + number(std::max(plies / 2, 1));
    }
    return "cp " + number(score);
}

// "wdl W D L" of the root side for a score, mates certain
std::string wdl_text(int score) {
    WDL w;
    if (score > rules::MATE_DISPLAY_LIMIT) w = {1000, 0, 0};
    else if (score < -rules::MATE_DISPLAY_LIMIT) w = {0, 0, 1000};
    else w = wdl_of(score, wdl_material(main_searcher->pos));
    return " wdl " + number(w.win) + " " + number(w.draw) + " " + number(w.loss);
}

int nps(u64 nodes, int ms) { return ms > 0 ? int(std::min<u64>(nodes * 1000 / u64(ms), INT_MAX)) : 0; }

void uci_pv(const PV_REPORT& r) {
    std::string line = "info depth " + number(r.depth) + " seldepth " + number(r.sel_depth) + " multipv " +
                       number(r.multipv) + " score " + score_text(r.score);
    if (show_wdl) line += wdl_text(r.score);
    if (r.bound == BOUND_LOWER) line += " lowerbound";
    if (r.bound == BOUND_UPPER) line += " upperbound";
    const int ms = std::max(r.time_ms, 0);
    line += " nodes " + number((long long)r.nodes) + " nps " + number(nps(r.nodes, ms)) + " hashfull " +
            number(hash_full()) + " tbhits " + number(r.tb_hits) + " time " + number(ms) + " pv";
    for (int i = 0; i < r.length; i++) add_word(line, move_text(r.moves[i]).c_str());
    for (int i = 0; i < r.tail_length; i++) add_word(line, move_text(r.tail[i]).c_str());
    send_line("%s", line.c_str());
    // "go mate N": a mate this short is what was asked for
    if (go_state.mate_moves && r.bound == BOUND_EXACT && r.score > rules::MATE_DISPLAY_LIMIT &&
        ((MATE_SCORE - r.score) / rules::MATE_PLY_STEP + 1) / 2 <= go_state.mate_moves)
        search_run.abort_search = 1;
}

void uci_root_move(u32 move, int number_, int time_ms) {
    if (time_ms < CURRMOVE_AFTER_MS) return;
    send_line("info depth %d currmove %s currmovenumber %d", search_run.search_depth, move_text(move).c_str(),
              number_);
}

void uci_finished(const SEARCH_SUMMARY& s) {
    send_line("info nodes %lld nps %d hashfull %d tbhits %d time %d", (long long)s.nodes, nps(s.nodes, s.time_ms),
              hash_full(), s.egbb_probes + s.tb_hits, s.time_ms);
}

void uci_no_moves() {}


// Where a line's command stands; t.size() when it has none. A line is one
// command: an unknown first word is answered as such and the rest never runs.
size_t find_command(const std::vector<char*>& t) {
    const size_t at = command_at(t);
    if (at == t.size() && !t.empty()) print("Error (unknown command): %s\n", t[0]);
    return at;
}

// isready and debug act alike at rest and during a search
bool answered_anytime(const std::vector<char*>& t, size_t at) {
    if (!strcmp(t[at], "isready")) send_line("readyok");
    else if (!strcmp(t[at], "debug")) debug_mode = at + 1 < t.size() && same(t[at + 1], "on");
    else return false;
    return true;
}

// a waiting command, back from the queue
bool run_tokens(char** tokens) {
    std::string line;
    for (int i = 0; tokens[i]; i++) add_word(line, tokens[i]);
    return uci_line(line.data());
}

}  // namespace

const SEARCH_REPORTER uci_reporter = {uci_pv, uci_root_move, uci_finished, uci_no_moves};

void uci_start() {
    protocol = PROTO_UCI;
    handshake();
}

bool uci_position_usable() { return !position_refused; }

void uci_forget_session() {
    position_refused = false;
    go_state = GO_STATE();
    debug_mode = false;
}

bool uci_line(char* line) {
    std::vector<char*> t = split_words(line);
    const size_t at = find_command(t);
    if (at == t.size()) return true;
    const char* word = t[at];
    if (!strcmp(word, "quit")) return false;
    if (!strcmp(word, "uci")) handshake();
    else if (answered_anytime(t, at)) {}
    else if (!strcmp(word, "setoption")) set_option(t, at + 1);
    else if (!strcmp(word, "ucinewgame")) new_game();
    else if (!strcmp(word, "position")) set_position(t, at + 1);
    else if (!strcmp(word, "go")) go(t, at + 1);
    else if (!strcmp(word, "d")) show_board();
    else if (!strcmp(word, "bench")) {
        long long depth = BENCH_DEPTH;
        const std::string given = at + 1 < t.size() ? t[at + 1] : "";
        if (!given.empty() && !whole_number(given.c_str(), 1, NO_DEPTH_LIMIT - 1, depth))
            print("Error (bad value): bench %s\n", given.c_str());
        else cmd_bench(int(depth));
    }
    // "stop" and "ponderhit" without a search, "register": nothing to do
    // what came during the search, in its order
    if (!go_state.running && !control::run_deferred(run_tokens)) return false;
    return !quit_requested;
}

bool uci_poll_line(char* line) {
    std::vector<char*> t = split_words(line);
    const size_t at = find_command(t);
    if (at == t.size()) return true;
    const char* word = t[at];
    if (!strcmp(word, "quit")) {
        // the search ends at once; the commands waiting for it still run
        quit_requested = true;
        go_state.stopped = true;
        go_state.wait_for_stop = false;
        return false;
    }
    if (answered_anytime(t, at)) {}
    else if (!strcmp(word, "stop")) {
        go_state.stopped = true;
        go_state.wait_for_stop = false;
        return false;
    } else if (!strcmp(word, "ponderhit")) ponder_hit();
    else if (!strcmp(word, "uci")) handshake();
    else {
        // position, go, setoption, ucinewgame, register: after the bestmove
        t.push_back(nullptr);
        control::defer(t.data() + at, false);
    }
    return true;
}

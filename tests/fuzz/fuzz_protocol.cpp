// The command interpreter in-process, both protocols: the input bytes pick the
// protocol and a session of mostly meaningful command lines (a grammar below),
// which run through the engine's own loop with every search cut to a few
// hundred nodes. After each session, and at every move the engine announces:
// the game position is what its move list explains (replayed from its set-up
// in a position of its own), every announced move is legal in the game, every
// UCI "go" got one "bestmove", every "ping N" its "pong N" and every "isready"
// its "readyok".
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/position.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/interp.h"
#include "driver/io.h"
#include "driver/settings.h"
#include "driver/uci.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/run.h"
#include "search/thread.h"

namespace {

constexpr int SEARCH_NODES = 200;   // a search's hard stop
// A session also ends sooner, when the input bytes run out or once a "quit" line has been
// generated.
constexpr int MAX_SESSION_LINES = 16;

// ------------------------------------------------------------ the oracle

// the session's input and output, shown with a failure
std::string session_in, session_out;

// The attribute lets the compiler check each call's arguments against its format string. It sits
// on a separate declaration because GCC takes no such attribute after the declarator of a
// definition.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
    // The session is printed before the reason, since the abort below ends the process and
    // libFuzzer itself reports just raw bytes, not the command lines they became.
    fprintf(stderr, "---- input\n%s---- output\n%s\n----\n", session_in.c_str(), session_out.c_str());
    va_list ap;
    va_start(ap, format);
    fputs("fuzz_protocol: ", stderr);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
    abort();
}

// What the engine has answered so far in this session. on_line() fills the counts while the
// session runs, the end of the run compares them with EXPECTED, and new_session() clears them.
struct SESSION_OUT {
    std::string partial;              // console text not yet ended by a line end
    std::vector<std::string> pongs;   // "N" of every pong, in order
    int readyoks = 0;
    int bestmoves = 0;
    int engine_moves = 0;
} out;

// as the engine writes a move: lower case, but O-O and O-O-O
std::string text_of(u32 move) {
    char t[16];
    mov_strx(move, t);
    // A capital O comes first only in castling, which must keep its capitals. In other moves a
    // capital promotion letter is lowered, so "h7h8Q" would become "h7h8q".
    if (t[0] != 'O')
        for (char* c = t; *c; c++) *c = char(tolower((unsigned char)*c));
    return t;
}

// gen_all() may give moves that leave the mover's own king attacked, so each is tried on the
// board. After do_move() the mover is p.opponent, and it is that side's king which is tested. The
// move is taken back before returning, so the position is left as it came.
bool has_legal_move(POSITION& p) {
    u32 moves[MAX_MOVES];
    const u32* const end = p.gen_all(moves);
    for (const u32* m = moves; m != end; m++) {
        p.do_move(*m);
        const bool legal = !p.attacks(p.player, p.plist[COMBINE(p.opponent, king)]->sq);
        p.undo_move();
        if (legal) return true;
    }
    return false;
}

// The game position is its set-up plus its move list, each move legal.
POSITION replay;
// Called at the end of the session and at each "move" line of the engine, so a game that has gone
// wrong is caught near the command that spoiled it. It reads the game and changes only `replay`.
void check_history(const char* when) {
    const POSITION& game_pos = game.pos;
    char fen[sizeof HIST_STACK::start_fen];
    snprintf(fen, sizeof fen, "%s", HIST_STACK::start_fen);
    const int first = setup_hply();
    replay.set_board(fen);
    // The ply count the set-up FEN yields must be where the game's own moves begin, or the loop
    // below would start at the wrong entry of the history.
    if (replay.hply != first) fail("%s: set-up %s gives ply %d, the game says %d", when, fen, replay.hply, first);
    for (int i = first; i < game_pos.hply; i++) {
        u32 m = game_pos.hstack[i].move;
        // is_legal() can write to its argument, so a copy is kept. A recorded move has to be legal
        // and also already in its full form: if the check alters it, the history held something
        // else than the move played.
        const u32 given = m;
        if (!replay.is_legal(m) || m != given)
            fail("%s: move %d (%s) of the game is illegal after %s", when, i, text_of(given).c_str(), fen);
        replay.do_move(m);
    }
    char a[128], b[128];
    replay.get_fen(a);
    game_pos.get_fen(b);
    // Both comparisons are needed: the hash key is carried along from move to move and may drift
    // while the board looks right, and the FEN text shows fields such as the move counters.
    if (replay.hash_key != game_pos.hash_key || strcmp(a, b))
        fail("%s: the game position %s is not its moves' %s", when, b, a);
}

// a bestmove (UCI) in the game position, its ponder move after it
void check_bestmove(const char* line) {
    // Counted before any check, so that every "bestmove" line weighs against the number of "go"
    // lines, "bestmove 0000" included.
    out.bestmoves++;
    char best[32] = "", ponder[32] = "";
    // sscanf() gives 1 for a line without a ponder move and 2 with one, so anything below 1 is
    // malformed. The width 31 leaves room for the ending NUL in the 32-byte buffers.
    if (sscanf(line, "bestmove %31s ponder %31s", best, ponder) < 1) fail("bad bestmove line: %s", line);
    if (!strcmp(best, "0000")) {
        // The null move is accepted in three cases: no legal move exists, the last position given
        // was not usable, or the game has reached its ply limit.
        if (has_legal_move(game.pos) && uci_position_usable() && game.pos.hply < MAX_GAME_PLY)
            fail("bestmove 0000 with legal moves in the game position");
        return;
    }
    u32 m = legal_move(best);
    if (!m) fail("bestmove %s is illegal in the game position", best);
    if (!*ponder) return;
    // The ponder move answers the best move, so it can only be judged with that move on the board.
    // The move is undone before the verdict, leaving the game as the engine had it.
    game.pos.do_move(m);
    const u32 reply = legal_move(ponder);
    game.pos.undo_move();
    if (!reply) fail("ponder move %s is illegal after %s", ponder, best);
}

// "move X" (xboard) comes once the engine has made X in the game
void check_engine_move(const char* line) {
    out.engine_moves++;
    const POSITION& p = game.pos;
    if (p.hply <= setup_hply()) fail("%s with no move in the game", line);
    // The move is already made here, so the side that played it is p.opponent, no longer the side
    // to move.
    if (!game.plays(p.opponent)) fail("%s for the side the engine does not play", line);
    const std::string made = text_of(p.hstack[p.hply - 1].move);
    // line + 5 skips "move ", so "move e2e4" is compared as "e2e4" with the last entry of the
    // game's history.
    if (made != line + 5) fail("%s, but the game's last move is %s", line, made.c_str());
    check_history(line);
}

// Moves are judged here, while the engine is still printing the line, because later commands of
// the session may change the game they belong to. Lines of other kinds are ignored.
void on_line(const std::string& line) {
    if (!line.compare(0, 5, "pong ")) out.pongs.push_back(line.substr(5));
    else if (line == "readyok") out.readyoks++;
    else if (!line.compare(0, 9, "bestmove ")) check_bestmove(line.c_str());
    else if (!line.compare(0, 5, "move ")) check_engine_move(line.c_str());
}

// every console line, whole, as the front end would read it
void capture(const char* text, size_t len) {
    // Text may come in pieces that do not end at a line end. After "po" and then "ng 7\nread",
    // on_line() gets "pong 7" and "read" stays in out.partial for the next call.
    session_out.append(text, len);
    out.partial.append(text, len);
    size_t start = 0, end;
    while ((end = out.partial.find('\n', start)) != std::string::npos) {
        on_line(out.partial.substr(start, end - start));
        start = end + 1;
    }
    out.partial.erase(0, start);
}

// Thrown by the engine's end hook on "quit" and caught around command_loop(), so that the process
// lives on for the next input.
struct QUIT {};
void end_session(int) { throw QUIT(); }

// ------------------------------------------------------------ the grammar

struct BYTES {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    // Reading past the end gives 0 and is no error, so a line begun with the last byte can still
    // be completed: each remaining choice falls on its first alternative.
    unsigned next() {
        if (!n) return 0;
        n--;
        return *p++;
    }
    // One byte is used per choice, so a count above 256 would leave its upper alternatives out of
    // reach. A count of 0 gives 0 and uses no byte.
    unsigned pick(unsigned count) { return count ? next() % count : 0; }
    // Both ends are included. With low 1 and high 3, a two-byte value of 7 gives 1 + 7 % 3 = 2.
    // Two bytes reach 65536 different values, enough for the widest range asked for here, -10 to
    // 30000.
    int number(int low, int high) { return low + int((next() << 8 | next()) % unsigned(high - low + 1)); }
};

const char* const fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/P6k/8/8/8/8/p7/7K w - - 0 1",                                   // promotions both ways
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                   // stalemate
    "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",                                // mated
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",                                // mate in one
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",    // en passant
    "8/8/4k3/8/8/4K3/8/4R3 w - - 99 120",                               // fifty moves near
    "8/8/4k3/8/8/4K3/8/8 w - - 0 1",                                    // bare kings
    "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1",                                  // in check
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",  // Chess960
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",           // refused: cut short
    "8/8/8/8/8/8/8/8 w - - 0 1",                                        // refused: no kings
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1",        // refused: no pawn passed
    "k7/8/8/8/8/8/8/K7 w - - 0 4000",
};
constexpr unsigned FEN_COUNT = sizeof fens / sizeof fens[0];

// Some of these are legal in some positions, others are no moves at all. SHADOW::move() returns
// them without making them, even when they are legal.
const char* const odd_moves[] = {"e2e4", "e7e5", "a7a8q", "a2a1n", "e1g1", "e8c8", "O-O", "O-O-O", "e2e5",
                                 "h7h8Q", "0000", "a1a1", "z9z9", "e2e4e5", "g1f3", "@@@@"};

// the game as the session's lines leave it when the engine plays no move:
// moves are drawn from its legal ones
struct SHADOW {
    // The shadow serves only to make the generated moves plausible. It can drift from the engine's
    // game, after an engine move or a junk line for instance, and no check compares the two.
    POSITION pos;
    std::vector<u32> moves;   // made since the set-up, for "undo"
    void set(const char* fen) {
        moves.clear();
        // set_board() is called only with a FEN the checker takes. After a refused one the shadow
        // needs some valid position to draw moves from, and the start position serves.
        if (POSITION::fen_ok(fen)) pos.set_board(fen);
        else pos.set_board(start_fen);
    }
    std::string move(BYTES& in, bool make) {
        // About one move in eight is an odd one, to reach the error paths of move entry.
        if (in.pick(8) == 0) return odd_moves[in.pick(sizeof odd_moves / sizeof odd_moves[0])];
        u32 list[MAX_MOVES];
        const u32* const end = pos.gen_all(list);
        std::vector<u32> legal;
        for (const u32* m = list; m != end; m++) {
            pos.do_move(*m);
            if (!pos.attacks(pos.player, pos.plist[COMBINE(pos.opponent, king)]->sq)) legal.push_back(*m);
            pos.undo_move();
        }
        // With no legal move to draw, or with the history stack within 8 entries of full, a fixed
        // text is sent and nothing is made, so do_move() cannot run past the stack.
        if (legal.empty() || pos.hply >= MAX_HSTACK - 8) return "e2e4";
        const u32 m = legal[in.pick(unsigned(legal.size()))];
        const std::string text = text_of(m);
        // Callers pass false where the line only names a move, as "exclude", "include" and "go
        // searchmoves" do; the shadow must then stay where it is.
        if (make) {
            pos.do_move(m);
            moves.push_back(m);
        }
        return text;
    }
    void undo() {
        if (moves.empty()) return;
        pos.undo_move();
        moves.pop_back();
    }
} shadow;

std::string num(BYTES& in, int low, int high) { return std::to_string(in.number(low, high)); }

// words never sent: they read or write files, start long work, or change the
// thread count (the thread-sanitizer runs cover that)
bool denied(const std::string& line) {
    // "ping", "isready", "go" and "quit" are here for another reason: a junk line holding one of
    // them would draw an answer, or an end, that EXPECTED does not know of.
    static const char* const words[] = {"bench", "build", "merge", "runeval", "runsearch", "weights", "log",
                                        "egtpath", "book_file", "bookfile", "syzygy_path", "syzygypath",
                                        "egbb_path", "bitbasepath", "nnue_file", "evalfile", "mt", "cores",
                                        "threads", "ping", "isready", "go", "quit", "perft", "help"};
    std::string word;
    // The loop runs one step past the end, where a made-up space closes the last word. Words are
    // compared whole and in lower case: "MT=4" splits into "mt" and "4" and is denied, while "mtx"
    // is not.
    for (size_t i = 0; i <= line.size(); i++) {
        const char c = i < line.size() ? line[i] : ' ';
        if (c == ' ' || c == '=' || c == '\t' || c == '\r') {
            for (const char* w : words)
                if (word == w) return true;
            word.clear();
        } else {
            word.push_back(char(tolower((unsigned char)c)));
        }
    }
    return false;
}

// a line of words and bits of them, for the error paths
std::string junk(BYTES& in) {
    static const char* const words[] = {"new", "setboard", "usermove", "level", "st", "sd", "time", "otim",
                                        "position", "startpos", "fen", "moves", "setoption", "name", "value",
                                        "Hash", "MultiPV", "-1", "0", "99999999999999999999", "x", "=", "1-0",
                                        "{", "}", "undo", "remove", "stop", "ponderhit", "debug", "on", "e2e4"};
    std::string line;
    const unsigned n = 1 + in.pick(5);
    for (unsigned i = 0; i < n; i++) {
        if (i) line += ' ';
        if (in.pick(4) == 0) {
            // The characters run from 33 to 126, printable and without the space, so a made-up
            // word can neither split in two nor break the line.
            for (unsigned k = 1 + in.pick(6); k > 0; k--) line += char(33 + in.pick(94));
        } else {
            line += words[in.pick(sizeof words / sizeof words[0])];
        }
    }
    // A denied line becomes an empty one, which still counts as a line of the session.
    return denied(line) ? "" : line;
}

// Filled while the lines are generated and compared with SESSION_OUT after the run. Whoever adds a
// line that calls for a pong, a "readyok" or a "bestmove" must count it here, or the final
// comparison fails.
struct EXPECTED {
    std::vector<std::string> pings;
    int isreadys = 0;
    int gos = 0;
    bool quit = false;
};

// Commands with several case labels are drawn more often. The shadow is moved along with each
// command that changes the game, so that the next move drawn suits the position.
std::string xboard_line(BYTES& in, EXPECTED& e) {
    switch (in.pick(40)) {
    case 0: case 1: shadow.set(start_fen); return "new";
    case 2: return "force";
    case 3: return "go";
    case 4: case 5: case 6: case 7: return "usermove " + shadow.move(in, true);
    case 8: case 9: return shadow.move(in, true);
    case 10: shadow.undo(); return "undo";
    case 11: shadow.undo(); shadow.undo(); return "remove";
    case 12: {
        const char* fen = fens[in.pick(FEN_COUNT)];
        shadow.set(fen);
        return std::string("setboard ") + fen;
    }
    case 13: case 14: {
        const std::string n = num(in, 0, 999);
        e.pings.push_back(n);
        return "ping " + n;
    }
    case 15: return "level " + num(in, 0, 40) + " " + num(in, 0, 5) + (in.pick(2) ? ":30 " : " ") + num(in, 0, 2);
    case 16: return "st " + num(in, 1, 3);
    case 17: return "sd " + num(in, 1, 3);
    // The range starts below zero so that refused clock values are sent too.
    case 18: return "time " + num(in, -10, 30000);
    case 19: return "otim " + num(in, -10, 30000);
    case 20: return "?";
    case 21: return in.pick(2) ? "hard" : "easy";
    case 22: return in.pick(2) ? "post" : "nopost";
    case 23: return "analyze";
    case 24: return "exit";
    case 25: return ".";
    case 26: {
        static const char* const results[] = {"1-0 {White mates}", "0-1", "1/2-1/2 {Draw}", "*", "2-0"};
        return std::string("result ") + results[in.pick(5)];
    }
    case 27: return in.pick(2) ? "variant fischerandom" : "variant normal";
    case 28: return (in.pick(2) ? "exclude " : "include ") + (in.pick(3) ? shadow.move(in, false) : "all");
    case 29: return "memory " + num(in, 1, 2);
    case 30: {
        static const char* const options[] = {"multipv=", "resign=", "pvstyle=", "move_overhead=",
                                              "time_usage=", "clock_reserve="};
        return std::string("option ") + options[in.pick(6)] + num(in, 0, 3);
    }
    case 31: {
        static const char* const shows[] = {"d", "moves", "history", "score", "mirror", "computer", "random",
                                            "accepted ping", "rejected pause", "name x", ". "};
        return shows[in.pick(11)];
    }
    case 32: return "perft " + num(in, 1, 2);
    case 33: case 34: return junk(in);
    case 35: return in.pick(2) ? "white" : "black";
    case 36: return "playother";
    case 37: return "protover 2";
    // Only about one in 160 lines is a "quit", because nothing is generated after it and a
    // frequent one would keep sessions short.
    case 38: return in.pick(4) == 0 ? (e.quit = true, "quit") : "sd 2";
    default: return "hint";
    }
}

std::string uci_moves(BYTES& in) {
    std::string line;
    // From 0 to 11 moves, each made in the shadow so that the next one follows from it. The caller
    // has to set the shadow to the position named in the line first.
    for (unsigned n = in.pick(12); n > 0; n--) line += " " + shadow.move(in, true);
    return line;
}

// Every "go" that owes a "bestmove" adds to e.gos.
std::string uci_line(BYTES& in, EXPECTED& e) {
    switch (in.pick(32)) {
    case 0: case 1: case 2: case 3: shadow.set(start_fen); return "position startpos moves" + uci_moves(in);
    case 4: case 5: {
        const char* fen = fens[in.pick(FEN_COUNT)];
        shadow.set(fen);
        return std::string("position fen ") + fen + (in.pick(4) ? " moves" + uci_moves(in) : "");
    }
    case 6: case 7: e.gos++; return "go depth " + num(in, 1, 3);
    case 8: e.gos++; return "go nodes " + num(in, 1, 500);
    case 9: e.gos++; return "go movetime " + num(in, 0, 5);
    case 10: case 11:
        e.gos++;
        return "go wtime " + num(in, -5, 3000) + " btime " + num(in, -5, 3000) + " winc " + num(in, -10, 50) +
               " binc " + num(in, 0, 50) + (in.pick(2) ? " movestogo " + num(in, 0, 40) : "");
    // UCI holds back the answer of an infinite search until "stop", yet the session may end
    // without one. The count still asks for its "bestmove".
    case 12: e.gos++; return "go infinite";
    case 13: e.gos++; return "go ponder wtime " + num(in, 0, 2000) + " btime " + num(in, 0, 2000);
    case 14: e.gos++; return "go mate " + num(in, 0, 1);
    case 15: e.gos++; return "go searchmoves " + shadow.move(in, false) + " " + shadow.move(in, false);
    case 16: e.gos++; return "go";
    // Not counted in e.gos: a perft counts positions and announces no move.
    case 17: return "go perft " + num(in, 1, 2);
    case 18: case 19: return "stop";
    case 20: return "ponderhit";
    case 21: case 22: e.isreadys++; return "isready";
    case 23: shadow.set(start_fen); return "ucinewgame";
    case 24: {
        static const char* const options[] = {"Hash value 1", "Hash value 2", "MultiPV value 2", "MultiPV value 1",
                                              "Ponder value true", "UCI_Chess960 value true",
                                              "UCI_Chess960 value false", "Move Overhead value 10", "Clear Hash",
                                              "Nonsense value 3", "MultiPV value 0", "Use NNUE value true"};
        return std::string("setoption name ") + options[in.pick(12)];
    }
    case 25: return in.pick(2) ? "debug on" : "debug off";
    case 26: case 27: return junk(in);
    case 28: return "d";
    // The long number does not fit in 64 bits, and the other choice is negative.
    case 29: e.gos++; return "go wtime " + std::string(in.pick(2) ? "99999999999999999999" : "-5") + " btime 1000";
    case 30: return "uci";
    default:
        if (in.pick(4) == 0) return e.quit = true, "quit";
        e.isreadys++;
        return "isready";
    }
}

// ------------------------------------------------------------ the session

CHESS_CLOCK start_clock;

void init_once() {
    static bool done = false;
    if (done) return;
    done = true;
    console_capture = capture;
    init_io();   // the driver's sink: console text reaches capture()
    init_processors();
    initmagicmoves();
    init_in_between();
    pre_calculate();
    game.set_board(start_fen);
    end_hook = end_session;
    // Kept as it was before the first command, because lines such as "level", "st" and "sd" change
    // the clock; new_session() puts this copy back.
    start_clock = search_run.chess_clock;
    // every search a few hundred nodes, whatever its clock says
    search_run.fixed_poll = 64;
    // Set once for the whole process: new_session() does not renew these limits. The soft one is
    // 100 nodes, the hard one 200.
    search_run.soft_nodes = SEARCH_NODES / 2;
    search_run.hard_nodes = SEARCH_NODES;
}

// settings a session may change, back to their defaults
void reset_settings() {
    static const char* const names[] = {"ht", "ponder", "multipv", "move_overhead", "uci_chess960", "resign",
                                        "pvstyle", "time_usage", "clock_reserve", "use_nnue", "eht", "pht"};
    for (const char* name : names) {
        const SETTING* s = find_setting(name);
        // A setting still at its default is not set again, which spares the work of applying it
        // before each session.
        if (!s || s->current() == s->default_value) continue;
        std::string value;
        if (setting_value(*s, s->default_value, value)) s->set(value);
    }
}

// Sessions share one process and its globals, so whatever one can leave behind is put back here.
// Otherwise a failure could hang on earlier inputs and not repeat from its own bytes.
void new_session() {
    protocol = PROTO_CONSOLE;
    xboard_scores = false;
    post_thinking = false;
    quit_requested = false;
    in_search_poll = false;
    SEARCHER::analysis_mode = 0;
    uci_forget_session();
    reset_settings();
    set_chess960(false, CASTLE_KING_STEP);
    search_run.chess_clock = start_clock;
    game.set_board(start_fen);
    start_new_game();
    game.play(black);
    game.resign_value = 600;
    game.resign_count = 0;
    game.expected_move = 0;
    game.ponder = 0;
    game.result = 0;
    // Cleared last, so that anything printed while the state is put back does not count as the
    // session's output.
    out = SESSION_OUT();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init_once();
    BYTES in{data, size};
    // The lowest bit of the first byte picks the protocol; the other bits have no effect.
    const bool uci = in.next() & 1;
    EXPECTED e;
    std::string text = uci ? "uci\n" : "xboard\nprotover 2\n";
    // The Chess960 switch is shared by the whole process and the last session may have left it on.
    // It is turned off before the shadow draws its moves, since new_session() runs only after
    // generation.
    set_chess960(false, CASTLE_KING_STEP);
    shadow.set(start_fen);
    for (int n = 0; n < MAX_SESSION_LINES && !in.empty() && !e.quit; n++) {
        const std::string line = uci ? uci_line(in, e) : xboard_line(in, e);
        text += line;
        text += '\n';
    }

    new_session();
    session_in = text;
    session_out.clear();
    input_from_text(text.data(), text.size());
    bool quit = false;
    try {
        // The loop returns when the text is used up; a "quit" leaves it through the exception.
        command_loop();
    } catch (const QUIT&) {
        quit = true;
    }
    if (quit && !e.quit) fail("the session ended without a quit");
    if (in_search_poll || control::has_deferred()) fail("commands left waiting at the end of the input");
    // A last line without a line end has not reached on_line() yet and must be judged too.
    if (!out.partial.empty()) on_line(out.partial);
    static const bool show = getenv("KORVANE_FUZZ_SHOW") != nullptr;
    if (show) fprintf(stderr, "---- input\n%s---- output\n%s\n", session_in.c_str(), session_out.c_str());
    check_history("session end");
    // Comparing the lists checks number, order and values at once: pings 5 and 7 answered as 7 and
    // 5 fail.
    if (out.pongs != e.pings) fail("%zu pings, %zu pongs, or out of order", e.pings.size(), out.pongs.size());
    if (out.readyoks != e.isreadys) fail("%d isready, %d readyok", e.isreadys, out.readyoks);
    // "quit" during a search ends it without a move, and no search starts after it
    if (uci && (e.quit ? out.bestmoves > e.gos : out.bestmoves != e.gos))
        fail("%d go, %d bestmove", e.gos, out.bestmoves);
    return 0;
}

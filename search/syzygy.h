// Syzygy endgame tables, read through Debian's libfathom. Loading checks
// every file first (the library reads a damaged one until the process dies
// of a bus error), then maps all WDL tables at once: this build of the
// library has no locks, and a table it maps lazily under several search
// threads would be a data race. After loading, WDL probes only read mapped
// memory and are safe from any thread; the DTZ probe at the root is made
// by the main thread before any helper runs, and loading is refused while
// a search runs.
//
// Scores. A table win scores SYZYGY_WIN minus one mate step per ply from the
// root; with 40 a ply that is 17000 at the root and never below 14480 at
// ply 63. A real mate at ply p scores 20000 - 40 (p + 1), at least 17440,
// so every mate the search finds beats every table win. The own bitbases
// score mate distances 5000 lower (at most 14920 - 40 p at ply p), so at
// equal distance from the root a table win is preferred to them; both lie
// above 3000 and the transposition table moves them by ply like mates.
#pragma once

#include <cstdint>

#include "search/thread.h"

// settings; the search reads them, the commands set them
struct SYZYGY_SETTINGS {
    int probe_depth = 1;        // plies: nodes shallower than this are not probed
    int probe_limit = 7;        // men: positions with more are not probed
    bool rule50 = true;         // a win the fifty-move rule spoils scores as a draw
    bool verify = true;         // new or changed files are probed in a child before use
};
extern SYZYGY_SETTINGS syzygy_settings;

// Largest number of men the loaded tables hold (0: no tables); the search
// tests it before anything else, so a run without tables pays one compare.
extern int syzygy_men;

constexpr int SYZYGY_WIN = 17000;
constexpr int SYZYGY_NONE = 99;   // no answer from the tables

// a position as the library takes it: bitboards, bit = rank * 8 + file
struct SYZYGY_POSITION {
    uint64_t white = 0, black = 0;
    uint64_t kings = 0, queens = 0, rooks = 0, bishops = 0, knights = 0, pawns = 0;
    unsigned ep = 0;      // en-passant target square, 0 for none
    bool white_to_move = true;
    // men of one piece code on the squares of bb
    void add(int piece, uint64_t bb);
};

// the position of a searcher (castling and the fifty counter are the caller's)
SYZYGY_POSITION tb_position(const SEARCHER& sb);

// True when the library was found at build time.
bool syzygy_built_in();

// The folders of the tables in use, "" for none.
const char* syzygy_path_setting();

// Loads the tables of `dirs` (folders separated by ':'), printing one line
// per problem and one summary line. A setting that finds no usable table
// changes nothing. "<empty>" unloads. Returns the number of WDL tables now
// in use. Never call it while a search runs.
int syzygy_load(const char* dirs);

// The WDL value for the side to move, -2 loss, -1 loss the fifty-move rule
// saves, 0 draw, 1 win it spoils, 2 win, on a fresh fifty-move count; or
// SYZYGY_NONE. Any thread.
int syzygy_wdl(const SYZYGY_POSITION& pos);

// Root moves the tables rank, as the library gives them.
struct SYZYGY_ROOT_MOVE {
    int from = 0, to = 0;   // 0..63
    int promote = 0;        // piece type (queen 2 .. knight 5), 0 for none
    int wdl = 0;            // -2..2 for the side to move, counting the fifty counter
    int dtz = 0;            // plies to the next zeroing move, from the position after the move
};
// Fills `moves` (capacity `max`) with every legal move and returns the
// count, or -1 when the tables cannot rank the root. Main thread only.
int syzygy_root(const SYZYGY_POSITION& pos, int fifty, SYZYGY_ROOT_MOVE* moves, int max);

// The score of a WDL value at a node `ply` plies from the root.
int tb_score(int wdl, int ply, bool rule50);

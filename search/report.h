// What a root search tells whoever started it. Whoever runs a search hands
// it the functions and decides how each report looks; the search formats
// nothing.
#pragma once

#include "search/thread.h"

enum { BOUND_EXACT, BOUND_LOWER, BOUND_UPPER };

// One principal variation of an iteration.
struct PV_REPORT {
    int depth;          // plies of the iteration
    int sel_depth;      // deepest ply the main thread reached
    int multipv;        // 1 for the best line
    int score;          // the root side's view, in the search's units
    int bound;          // BOUND_*: a window failure only bounds the score
    int time_ms;
    u64 nodes;
    int tb_hits;        // answers of both kinds of endgame tables
    int failed_low;     // the root's fail-low count, for the log
    const u32* moves;   // the line as searched
    int length;
    const u32* tail;    // its continuation read from the transposition table
    int tail_length;
};

// The figures of a finished search.
struct SEARCH_SUMMARY {
    u64 nodes;
    u64 qnodes;
    int time_ms;
    int splits;
    int bad_splits;
    int egbb_probes;
    int tb_hits;        // Syzygy probes that answered
};

struct SEARCH_REPORTER {
    void (*line)(const PV_REPORT&);
    // the main thread starts root move `number` (1-based)
    void (*root_move)(u32 move, int number, int time_ms);
    void (*finished)(const SEARCH_SUMMARY&);
    // the root has no legal move
    void (*no_moves)();
};

// reports nothing: for searches whose lines nobody reads
extern const SEARCH_REPORTER silent_reporter;

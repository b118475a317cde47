// The evaluation's two caches of one search thread: pawn structure and
// whole-position scores. Their owner (the search's thread record) sizes them;
// the evaluation finds a thread's caches by its id in eval_caches.
#pragma once

#include "board/searcher.h"

// one pawn-hash entry
struct PAWNHASH {
    u64 checksum;
    SCORE score;
    PAWNREC pawnrec;
};

// one eval-hash entry
struct EVALHASH {
    u32 check;
    i16 score;
    i16 unused;
};

// Read by their thread at every evaluation and written only between
// searches: a line of their own.
struct alignas(CACHE_LINE) EVAL_CACHE {
    PAWNHASH* pawn_hash_tab = nullptr;
    EVALHASH* eval_hash_tab = nullptr;
    // every thread's caches have the same sizes
    static u32 pawn_hash_tab_mask;
    static u32 eval_hash_tab_mask;
};

// the caches of search thread `id`, or null
alignas(CACHE_LINE) extern EVAL_CACHE* eval_caches[32];

/*
 * Holds the index masks shared by all threads' caches.
 */
#include "eval/cache.h"

// Masking with 255 yields slots 0 to 255, so a table needs 256 entries.
u32 EVAL_CACHE::pawn_hash_tab_mask = 255;
u32 EVAL_CACHE::eval_hash_tab_mask = 255;

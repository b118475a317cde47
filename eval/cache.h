// The evaluation's two caches of one search thread, pawn structure and
// whole-position scores, and the pawn facts one evaluation works out. The
// caller owns and sizes the caches and hands them to every evaluation.
#pragma once

#include "board/position.h"

// Pawn-structure facts the rest of the evaluation reads.
struct PAWNREC {
    u8 passed[2];
    u8 pawn_files[2];
    u8 ksq[2];
    i8 cover_done[2];
    u8 king_danger[2];
    i16 shelter[2];   // can exceed an int8: cover, storm and open files add up
};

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
// searches: a line of their own. A cache without tables stores nothing.
struct alignas(CACHE_LINE) EVAL_CACHE {
    PAWNHASH* pawn_hash_tab = nullptr;
    EVALHASH* eval_hash_tab = nullptr;
    // every thread's caches have the same sizes
    static u32 pawn_hash_tab_mask;
    static u32 eval_hash_tab_mask;

    bool probe_eval(u64 key, int& score) const {
        if (!eval_hash_tab) return false;
        const EVALHASH& e = eval_hash_tab[u32(key) & eval_hash_tab_mask];
        if (e.check != u32(key >> 32)) return false;
        score = e.score;
        return true;
    }
    void record_eval(u64 key, int score) {
        if (!eval_hash_tab) return;
        EVALHASH& e = eval_hash_tab[u32(key) & eval_hash_tab_mask];
        e.check = u32(key >> 32);
        e.score = i16(score);
    }
    bool probe_pawns(u64 key, SCORE& score, PAWNREC& rec) const {
        if (!pawn_hash_tab) return false;
        const PAWNHASH& e = pawn_hash_tab[u32(key) & pawn_hash_tab_mask];
        if (e.checksum != key) return false;
        score = e.score;
        rec = e.pawnrec;
        return true;
    }
    void record_pawns(u64 key, const SCORE& score, const PAWNREC& rec) {
        if (!pawn_hash_tab) return;
        PAWNHASH& e = pawn_hash_tab[u32(key) & pawn_hash_tab_mask];
        e.checksum = key;
        e.score = score;
        e.pawnrec = rec;
    }
};

// hash_key told apart by the side to move: the passed-pawn square rule
// makes the score depend on it, which hash_key leaves out
constexpr u64 EVAL_BLACK_KEY = 0x9e3779b97f4a7c15ULL;
inline u64 eval_hash_key(const POSITION& p) { return p.player == white ? p.hash_key : p.hash_key ^ EVAL_BLACK_KEY; }

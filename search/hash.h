// Transposition-table slot layout and placement, shared by the table code
// and whoever needs to look at a slot directly.
#pragma once

#include <atomic>
#include <bit>

#include "search/processor.h"

// bound field of a slot; EXACT/UPPER/LOWER store flags are these plus 4
enum { TT_EXACT, TT_UPPER, TT_LOWER, TT_NO_BOUND };

// Mate-distance scores are kept relative to the node so a transposition
// reached at another distance from the root reads the right distance.
constexpr int TT_MATE_STEP = 40;
// a slot at most this many quarter plies too shallow still gives hints
constexpr int TT_NEAR_DEPTH = 16;
// depth of a node marked as in progress
constexpr int TT_BUSY_DEPTH = 255;
// four 16-byte slots share one 64-byte block
constexpr int TT_GROUP = 4;
constexpr size_t TT_ALIGN = 64;

constexpr u32 tt_move(u64 d) { return u32(d); }
constexpr int tt_score(u64 d) { return i16(u16(d >> 32)); }
constexpr int tt_depth(u64 d) { return int((d >> 48) & 0xff); }
constexpr int tt_bound(u64 d) { return int((d >> 56) & 3); }
constexpr int tt_mate_threat(u64 d) { return int((d >> 58) & 1); }
constexpr int tt_singular(u64 d) { return int((d >> 59) & 1); }
constexpr int tt_age(u64 d) { return int((d >> 60) & 15); }
constexpr u64 tt_pack(u32 move, int score, int depth, int bound, int mate_threat, int singular, int age) {
    return u64(move) | (u64(u16(i16(score))) << 32) | (u64(depth & 0xff) << 48) | (u64(bound & 3) << 56) |
           (u64(mate_threat & 1) << 58) | (u64(singular & 1) << 59) | (u64(age & 15) << 60);
}

// The slot words race by design; relaxed atomics keep that defined and cheap.
inline u64 tt_load(const u64& w) {
    return std::atomic_ref<u64>(const_cast<u64&>(w)).load(std::memory_order_relaxed);
}
inline void tt_store(u64& w, u64 v) { std::atomic_ref<u64>(w).store(v, std::memory_order_relaxed); }

// The position's table lives on processor key mod n, its group at index
// (key div n) AND mask; the group's slots are index XOR 0..3.
inline TT_ENTRY* tt_table(int col, u64 key, u32& index) {
    const u64 n = u64(PROCESSOR::n_processors);
    if (n == 1) {
        index = u32(key & PROCESSOR::hash_tab_mask);
        return processors[0]->hash_tab[col];
    }
    // a power of two divides by a shift: the same placement, without a division
    if ((n & (n - 1)) == 0) {
        index = u32((key >> std::countr_zero(n)) & PROCESSOR::hash_tab_mask);
        return processors[key & (n - 1)]->hash_tab[col];
    }
    index = u32((key / n) & PROCESSOR::hash_tab_mask);
    return processors[key % n]->hash_tab[col];
}

// Megabyte range of the size commands: every entry count and printed figure
// stays well inside 32 bits.
constexpr int HASH_MB_MAX = 16383;
// Largest power of two of entries of `entry_size` bytes that fits in `mb`
// megabytes, at least 1; 0 when mb is outside 0..HASH_MB_MAX.
u32 hash_entries(int mb, int entry_size);

// hash table sizes in megabytes; each prints its line
void cmd_ht(int mb);
void cmd_pht(int mb);
void cmd_eht(int mb);
// the sizes they set, in whole megabytes (rounded down)
int ht_megabytes();
int pht_megabytes();
int eht_megabytes();

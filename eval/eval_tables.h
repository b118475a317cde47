// Helpers of the evaluation: rank and file masks, colour-generic square
// arithmetic, distances. Internal to eval/; the weights are in eval/terms.h.
#pragma once

#include <cassert>

#include "board/position.h"
#include "eval/terms.h"

// ---- bit masks over one file byte (bit r = rank r) or one rank byte (bit f = file f) ----
static constexpr u8 mask[8] = {1, 2, 4, 8, 16, 32, 64, 128};
static constexpr u8 up_mask[8] = {254, 252, 248, 240, 224, 192, 128, 0};
static constexpr u8 down_mask[8] = {0, 1, 3, 7, 15, 31, 63, 127};
static constexpr u8 updown_mask[8] = {254, 253, 251, 247, 239, 223, 191, 127};

struct CENTER_BIT {
    u8 v[256];
    constexpr CENTER_BIT() : v() {
        for (int m = 1; m < 256; m++) {
            int sum = 0, n = 0;
            for (int f = 0; f < 8; f++)
                if (m & (1 << f)) { sum += f + 1; n++; }
            v[m] = u8(sum / n);
        }
    }
};
// mean of (file + 1) over the files of a mask, rounded down; 0 for none
static constexpr CENTER_BIT center_bit_tab;
static constexpr const u8* center_bit = center_bit_tab.v;

// A count past the end of its table reads 0: promoted rooks and queens can
// push the seventh-rank and open-file counts beyond what the tables cover.
template <int N>
constexpr int table_at(const int (&t)[N], int i) { return (i >= 0 && i < N) ? t[i] : 0; }

// v * scale / 16: the scales of eval/terms/ are in sixteenths
constexpr int scaled(int v, int scale) { return v * scale / 16; }

// ---- colour-generic helpers: everything for black is white's rule with ranks mirrored ----
// square offset of dr ranks forward (from colour C's side) and df files
template <int C>
constexpr int off(int dr, int df) { return (C == white ? 16 * dr : -16 * dr) + df; }
// rank counted from colour C's own side
template <int C>
constexpr int rel_rank(int r) { return C == white ? r : 7 - r; }
// file-byte bits of the ranks in front of rank r, seen from colour C
template <int C>
constexpr u8 ahead_mask(int r) { return C == white ? up_mask[r] : down_mask[r]; }

constexpr int iabs(int x) { return x < 0 ? -x : x; }
constexpr int imax(int a, int b) { return a > b ? a : b; }
// King distance of two 0x88 squares; their difference alone fixes it, so
// it is one table read (indexed by a - b + 0x77).
struct DISTANCE_TABLE {
    u8 v[239];
    constexpr DISTANCE_TABLE() : v() {
        for (int df = -7; df <= 7; df++)
            for (int dr = -7; dr <= 7; dr++) v[dr * 16 + df + 0x77] = u8(imax(iabs(df), iabs(dr)));
    }
};
inline constexpr DISTANCE_TABLE distance_table;
constexpr int distance(int a, int b) {
    assert(on_board(a) && on_board(b));
    return distance_table.v[a - b + 0x77];
}
constexpr bool is_pawn_code(int p) { return p == wpawn || p == bpawn; }

constexpr BITBOARD FILE_A_BB = 0x0101010101010101ULL;
constexpr BITBOARD FILE_H_BB = 0x8080808080808080ULL;
// squares attacked by the pawns of colour C
template <int C>
constexpr BITBOARD pawn_attacks_bb(BITBOARD p) {
    return C == white ? (((p << 7) & ~FILE_H_BB) | ((p << 9) & ~FILE_A_BB))
                      : (((p >> 7) & ~FILE_A_BB) | ((p >> 9) & ~FILE_H_BB));
}

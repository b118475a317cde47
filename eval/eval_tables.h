// Constants of the evaluation: rank and file masks, pawn terms, piece terms
// and king-safety tables. Internal to eval/; every value is hand-tuned.
#pragma once

#include <cassert>

#include "board/searcher.h"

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

// ---- pawn structure ----
static constexpr SCORE DUO(2, 4);
static constexpr SCORE DOUBLED(8, 10);
static constexpr SCORE ISOLATED_ON_OPEN(15, 20);
static constexpr SCORE ISOLATED_ON_CLOSED(10, 10);
static constexpr SCORE WEAK_ON_OPEN(12, 8);
static constexpr SCORE WEAK_ON_CLOSED(6, 6);
static constexpr int passed_bonus[8] = {0, 8, 14, 23, 45, 83, 113, 0};
static constexpr int king_to_pawns[8] = {0, 20, 60, 100, 140, 140, 140, 140};

// ---- piece terms ----
static constexpr int outpost[64] = {
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 8,  10, 10, 8, 0, 0,
    0, 0, 10, 16, 16, 10, 0, 0,
    0, 0, 8,  10, 10, 8, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0,
};
static constexpr int qr_on_7thrank[24] = {0,   0,   30,  20,  80,  100, 200, 200, 200, 200, 200, 200,
                                          200, 200, 200, 200, 200, 200, 0,   0,   0,   0,   0,   0};
static constexpr int rook_on_hopen[16] = {0, 10, 20, 30, 50, 60, 70, 90, 100, 110, 130, 140, 150, 0, 0, 0};

// A count past the end of its table reads 0: promoted rooks and queens can
// push the seventh-rank and open-file counts beyond what the tables cover.
template <int N>
constexpr int table_at(const int (&t)[N], int i) { return (i >= 0 && i < N) ? t[i] : 0; }

// ---- king safety ----
static constexpr int king_on_file[8] = {2, 1, 3, 4, 4, 2, 0, 1};
static constexpr int king_on_rank[8] = {0, 1, 2, 3, 3, 3, 3, 3};
static constexpr int king_on_hopen[8] = {0, 1, 4, 6, 4, 6, 7, 7};
static constexpr int piece_tropism[8] = {0, 5, 15, 10, 5, 0, 0, 0};
static constexpr int queen_tropism[8] = {0, 0, 20, 20, 15, 5, 0, 0};
static constexpr int file_tropism[8] = {25, 25, 10, 5, 0, 0, 0, 0};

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

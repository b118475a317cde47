// Square geometry: difference tables, squares between, leaper tables,
// bit scans and magic-bitboard slider attacks. Filled once at start-up.
#pragma once

#include "board/position.h"

extern const u8 t_sqatt_pieces[256];
extern const i8 t_sqatt_step[256];
extern const u8* const _sqatt_pieces;   // t_sqatt_pieces + 128
extern const i8* const _sqatt_step;     // t_sqatt_step + 128

extern BITBOARD in_between[64][64];
extern const BITBOARD knight_magics[64];
extern const BITBOARD king_magics[64];
extern const u8 first_bit[256];
extern const u8 last_bit[256];
extern const int table[64];

extern const BITBOARD magicmoves_r_mask[64];
extern const BITBOARD magicmoves_b_mask[64];
extern const BITBOARD magicmoves_r_magics[64];
extern const BITBOARD magicmoves_b_magics[64];
extern const int magicmoves_r_shift[64];
extern const int magicmoves_b_shift[64];
extern const BITBOARD* magicmoves_r_indices[64];
extern const BITBOARD* magicmoves_b_indices[64];

// Start-up order: bishop database, rook database, then in_between.
void initmagicmoves();
void init_in_between();

inline BITBOARD rook_attacks(int sq64, BITBOARD occ) {
    return magicmoves_r_indices[sq64][((occ & magicmoves_r_mask[sq64]) * magicmoves_r_magics[sq64]) >>
                                      magicmoves_r_shift[sq64]];
}
inline BITBOARD bishop_attacks(int sq64, BITBOARD occ) {
    return magicmoves_b_indices[sq64][((occ & magicmoves_b_mask[sq64]) * magicmoves_b_magics[sq64]) >>
                                      magicmoves_b_shift[sq64]];
}
inline BITBOARD queen_attacks(int sq64, BITBOARD occ) {
    return rook_attacks(sq64, occ) | bishop_attacks(sq64, occ);
}

// 0x88 square of the lowest set bit of a non-empty bitboard
inline int first_one(BITBOARD b) { return SQ8864(__builtin_ctzll(b)); }
// Without a popcount instruction in the target the builtin becomes a call
// into the runtime library, slower than this inline bit count.
inline int popcnt(BITBOARD b) {
#ifdef __POPCNT__
    return __builtin_popcountll(b);
#else
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return int((b * 0x0101010101010101ULL) >> 56);
#endif
}

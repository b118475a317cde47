// The net's arithmetic over a position: the feature of each man, the
// accumulators of both views, what a move changes in them, and the output
// layer. Each kernel has a portable form and, where the build has AVX2, a
// vector form with exactly the same results; the plain names pick the vector
// one when it is there.
#pragma once

#include "board/position.h"
#include "eval/nnue/net.h"

// 0 pawn .. 5 king from the board's piece code
constexpr int nnue_type(int piece) { return 6 - (piece > 6 ? piece - 6 : piece); }
// the input of a man (colour c, type t, square sq64 with 0 = a1) seen by view v
constexpr int nnue_index(int v, int c, int t, int sq64) {
    return (c == v ? 0 : 384) + 64 * t + (v == white ? sq64 : sq64 ^ 56);
}

// A man on a square, as a move adds or removes it: colour * 384 + type * 64
// + square, white's index of it.
constexpr int nnue_man(int piece, int sq0x88) { return PCOLOR(piece) * 384 + nnue_type(piece) * 64 + SQ64(sq0x88); }
constexpr int nnue_man_index(int v, int man) {
    return v == white ? man : (man >= 384 ? man - 384 : man + 384) ^ 56;
}

// What one move changes: the men it takes off and puts on (a castling two
// and two, a capture with promotion two off and one on, a null move none).
struct NNUE_DELTA {
    u8 n_sub = 0;
    u8 n_add = 0;
    u16 sub[2];
    u16 add[2];
};

// The changes of `move` in position p (p before the move is made). The one
// place that knows how a move moves men.
void nnue_move_delta(const POSITION& p, u32 move, NNUE_DELTA& d);

// acc[0] white's view, acc[1] black's, each net.hidden values
void nnue_refresh(const NNUE_NET& net, const POSITION& p, i16* const acc[2]);
void nnue_refresh_portable(const NNUE_NET& net, const POSITION& p, i16* const acc[2]);
// to = from with delta applied (forward) or taken back (backward); to may be from
void nnue_apply(const NNUE_NET& net, const NNUE_DELTA& d, bool forward, const i16* const from[2], i16* const to[2]);
void nnue_apply_portable(const NNUE_NET& net, const NNUE_DELTA& d, bool forward, const i16* const from[2],
                         i16* const to[2]);
// the score in centipawns for the side to move `stm`, unclamped
int nnue_output(const NNUE_NET& net, const i16* const acc[2], int stm);
int nnue_output_portable(const NNUE_NET& net, const i16* const acc[2], int stm);

// true when the build has the vector kernels (the plain names then use them)
bool nnue_has_vector();

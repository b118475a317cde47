// A position of kings and at most two other men, with the move and
// retraction generators the solver and the probe code need.
#pragma once

#include <cstdint>

#include "egbb/geometry.h"

namespace egbb {

constexpr int MAX_MEN = 4;
constexpr int MAX_MOVES = 96;

// Men 0 and 1 are the white and the black king. No castling rights exist
// and en passant is passed separately, as the probe interface has no field
// for it.
struct Position {
    int n = 2;
    int side = WHITE;
    uint8_t piece[MAX_MEN] = {WKING, BKING, 0, 0};
    uint8_t square[MAX_MEN] = {0, 0, 0, 0};

    Bitboard occupied() const {
        Bitboard b = 0;
        for (int i = 0; i < n; i++) b |= bit(square[i]);
        return b;
    }
    int man_at(int sq) const {
        for (int i = 0; i < n; i++)
            if (square[i] == sq) return i;
        return -1;
    }
};

struct Move {
    uint8_t man = 0;
    uint8_t to = 0;
    uint8_t promotion = 0;  // piece code, 0 for none
    int8_t captured = -1;   // man index
    bool double_push = false;
    bool en_passant = false;
};

// True when the king of `colour` is attacked.
bool king_attacked(const Position& pos, int colour);

// No two men on one square, kings apart, no pawn on an end rank, and the
// side that has just moved not in check.
bool is_legal(const Position& pos);

// Legal moves of the side to move (no en-passant captures), and the
// positions they lead to when `children` is given. Returns the count.
int generate_moves(const Position& pos, Move* moves, Position* children = nullptr);

Position make_move(const Position& pos, const Move& m);

// The en-passant capture the side to move would have if the opponent's pawn
// had just made a double step. Only meaningful with at most one pawn on
// each side, where the pushed pawn is the only candidate; at most one
// capture is returned then.
bool en_passant_capture(const Position& pos, Move* m);

struct Retraction {
    uint8_t man = 0;
    uint8_t from = 0;  // where the man stood before its move
    bool double_push = false;
};

// Non-capturing, non-promoting moves the side not to move may just have
// made, ending in `pos`. The positions before them are not checked for
// legality. Returns the count.
int generate_retractions(const Position& pos, Retraction* r);

Position unmake(const Position& pos, const Retraction& r);

}  // namespace egbb

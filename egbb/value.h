// The value of one position as the tables hold it, one byte: 0 a draw,
// 1 no position (illegal, or the mirror image of another number), 2 + d
// the side to move mates in d plies (d odd) or is mated in d plies (d even).
#pragma once

#include <cstdint>

#include "egbb/egbb.h"

namespace egbb {

constexpr uint8_t V_DRAW = 0;
constexpr uint8_t V_NONE = 1;
constexpr int MAX_DEPTH = 253;

constexpr uint8_t v_plies(int d) { return uint8_t(2 + d); }
constexpr int v_depth(uint8_t v) { return v - 2; }
constexpr bool v_decided(uint8_t v) { return v >= 2; }
constexpr bool v_win(uint8_t v) { return v >= 2 && (v & 1); }
constexpr bool v_loss(uint8_t v) { return v >= 2 && !(v & 1); }

// The value for the side that made a move, from the value after it.
constexpr uint8_t v_back(uint8_t after) { return after >= 2 ? uint8_t(after + 1) : after; }

// Larger is better for the side to move.
constexpr int v_rank(uint8_t v) { return v_win(v) ? 1000 - v_depth(v) : v_loss(v) ? -1000 + v_depth(v) : 0; }

constexpr int v_score(uint8_t v) {
    if (!v_decided(v)) return 0;
    int d = v_depth(v) < EGBB_MAX_PLIES ? v_depth(v) : EGBB_MAX_PLIES;
    return v_win(v) ? EGBB_WIN - EGBB_PLY * d : -(EGBB_WIN - EGBB_PLY * d);
}

}  // namespace egbb

// The test whether a pseudo-legal move leaves its own king attacked, inline
// so the picker pays no call for the common move that is off every line
// through its king. Valid only when the side to move is not in check.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "board/attack.h"
#include "board/position.h"

namespace legal_detail {

// first occupied square from s along d (the border code stops every walk)
inline int scan(const int* board, int s, int d) {
    do s += d;
    while (board[s] == blank);
    return s;
}

inline bool attacker_along(const POSITION& b, int r, int K) {
    return on_board(r) && PCOLOR(b.board[r]) == b.opponent && (piece_mask[b.board[r]] & _sqatt_pieces[r - K]);
}

// en passant empties a second square, possibly on the king's rank together
// with from, so a rank can open through both pawns at once
inline bool ep_exposes(const POSITION& b, int from, int to, int K) {
    const int c = (to <= from) ? to + 16 : to - 16;
    const int d = _sqatt_step[c - K];
    if (d == 0 || std::abs(d) == 16) return false;
    int start;
    if (std::abs(d) == 1) {
        auto dist = [K](int s) {
            return std::max(std::abs(rank_of(s) - rank_of(K)), std::abs(file_of(s) - file_of(K)));
        };
        const bool from_nearer = dist(from) < dist(c);
        const int n = from_nearer ? from : c;
        start = from_nearer ? c : from;
        if (in_between[SQ64(n)][SQ64(K)] & b.all_bb) return false;
    } else {
        if (in_between[SQ64(c)][SQ64(K)] & b.all_bb) return false;
        start = c;
    }
    return attacker_along(b, scan(b.board, start, d), K);
}

}  // namespace legal_detail

// K is the square of the mover's king.
inline bool exposes_king(const POSITION& b, u32 move, int K) {
    using namespace legal_detail;
    if (is_castle(move)) return false;
    const int from = m_from(move), to = m_to(move);

    // the king itself: its body on from hides nothing, since no slider sees it
    if (PIECE(m_piece(move)) == king) return b.attacks(b.opponent, to);

    // a man leaving a line to its king uncovers whatever stands behind it
    const int d = _sqatt_step[from - K];
    if (d && std::abs(d) != std::abs(_sqatt_step[to - from]) && !(in_between[SQ64(K)][SQ64(from)] & b.all_bb) &&
        attacker_along(b, scan(b.board, from, d), K))
        return true;
    return is_ep(move) && ep_exposes(b, from, to, K);
}

// Does a move about to be made give check, and by which men: computed once
// per move so the child node knows its check lines without an attack scan.
#include "board/attack.h"
#include "board/position.h"

namespace {

int chebyshev(int a, int b) {
    int dr = rank_of(a) - rank_of(b), df = file_of(a) - file_of(b);
    if (dr < 0) dr = -dr;
    if (df < 0) df = -df;
    return dr > df ? dr : df;
}

}  // namespace

int POSITION::checks(u32 move, int& rev_check) const {
    const int from = m_from(move), to = m_to(move);
    const int promote = m_promote(move);
    const int p = promote ? promote : m_piece(move);
    const int k = plist[COMBINE(opponent, king)]->sq;
    const int k64 = SQ64(k);
    int result = 0;
    rev_check = 0;

    if (is_castle(move)) {
        // the king gives no check; the rook from its new square may, and so
        // may any slider behind the squares king and rook have left
        const int kt = castle_king_to(move), rt = castle_rook_to(move);
        const BITBOARD occ = (all_bb & __unit_bb[from + 8] & __unit_bb[to + 8]) | __unit_bb[kt] | __unit_bb[rt];
        if ((_sqatt_pieces[k - rt] & piece_mask[wrook]) && !(in_between[SQ64(rt)][k64] & occ)) {
            result += 2;
            rev_check = rt;
        }
        for (int t = queen; t <= bishop; t++) {
            const int pc = COMBINE(player, t);
            for (const LIST* n = plist[pc]; n; n = n->next) {
                const int s = n->sq;
                if (s == to || !(_sqatt_pieces[k - s] & piece_mask[pc]) || (in_between[SQ64(s)][k64] & occ)) continue;
                result += 2;
                rev_check = s;
            }
        }
        return result;
    }

    // 1. direct check by the man arriving on `to`
    if (PIECE(p) == pawn) {
        int d = k - to;
        if (d == pawn_dir[player] + 1 || d == pawn_dir[player] - 1) result = 1;
    } else if (piece_mask[p] & _sqatt_pieces[k - to]) {
        int t = PIECE(p);
        if (t == knight || t == king) {
            result = 1;
        } else {
            // a promoting pawn leaving the very line it now attacks along
            int blocker_end = (promote && _sqatt_step[to - k] == _sqatt_step[to - from]) ? from : to;
            if (!(in_between[k64][SQ64(blocker_end)] & all_bb)) result = 1;
        }
    }

    // 2. a line to the king opened through `from`
    int d = _sqatt_step[from - k];
    if (d) {
        int ms = _sqatt_step[to - from];
        if ((d > 0 ? d : -d) != (ms > 0 ? ms : -ms) && !(in_between[k64][SQ64(from)] & all_bb)) {
            int s = from + d;
            while (!board[s]) s += d;
            int q = board[s];
            if (on_board(s) && q && PCOLOR(q) == player && (piece_mask[q] & _sqatt_pieces[k - s])) {
                result += 2;
                rev_check = s;
            }
        }
    }

    if (is_ep(move)) {
        // 4. the captured pawn's square opens a line too; on the pawns' rank
        // both pawns must be gone before the line is open
        int c = from < to ? to - 16 : to + 16;
        int e = _sqatt_step[c - k];
        if (e && e != 16 && e != -16) {
            int start;
            bool open;
            if (e == 1 || e == -1) {
                int n = chebyshev(from, k) < chebyshev(c, k) ? from : c;
                start = n == c ? from : c;
                open = !(in_between[SQ64(n)][k64] & all_bb);
            } else {
                start = c;
                open = !(in_between[SQ64(c)][k64] & all_bb);
            }
            if (open) {
                int s = start + e;
                while (!board[s]) s += e;
                int q = board[s];
                if (on_board(s) && q && PCOLOR(q) == player && PIECE(q) >= queen && PIECE(q) <= bishop &&
                    (piece_mask[q] & _sqatt_pieces[k - s])) {
                    result += 2;
                    rev_check = s;
                }
            }
        }
    }
    return result;
}

// The root of a set-up position has no move that led to it. Its record gets
// the checkers as if a move had made them: a non-slider (which has no line
// to step away from) on the move's to square, a slider as rev_check.
void POSITION::set_root_check() {
    HIST_STACK& h = hstack[hply - 1];
    h.move = 0;
    h.checks = 0;
    h.rev_check = 0;
    const LIST* kl = plist[COMBINE(player, king)];
    if (!kl) return;
    const int K = kl->sq, K64 = SQ64(K);

    int found[4];
    int n = 0;
    const int pawn_code = COMBINE(opponent, pawn);
    for (int side = -1; side <= 1; side += 2) {
        int s = K + pawn_dir[player] + side;
        if (board[s] == pawn_code) found[n++] = s;
    }
    for (int t = queen; t <= knight && n < 4; t++) {
        for (const LIST* c = plist[COMBINE(opponent, t)]; c && n < 4; c = c->next) {
            int s = c->sq;
            if (!(piece_mask[t] & _sqatt_pieces[K - s])) continue;
            if (t != knight && (in_between[SQ64(s)][K64] & all_bb)) continue;
            found[n++] = s;
        }
    }
    if (n == 0) return;
    auto is_slider = [&](int s) {
        int t = PIECE(board[s]);
        return t == queen || t == rook || t == bishop;
    };
    int first = found[0], second = n > 1 ? found[1] : 0;
    if (n > 1 && is_slider(first) && !is_slider(second)) {
        first = found[1];
        second = found[0];
    }
    h.move = make_move(first, first, board[first]);
    if (n == 1) {
        h.checks = 1;
    } else {
        h.checks = 3;
        h.rev_check = second;
    }
}

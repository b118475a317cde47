// Static exchange on the 0x88 board: the attackers of the target square are
// collected once, x-rays are found behind each man as it is used, and a
// cheap recapture that already proves the move losing ends the work early.
#include <algorithm>
#include <utility>

#include "board/attack.h"
#include "board/position.h"

namespace {

// More than a reachable position needs; appends beyond it are dropped
// rather than written past the end (positions with many promoted men).
constexpr int SEE_LIST = 32;
constexpr int SEE_GAINS = 2 * SEE_LIST + 1;
constexpr int KING_VALUE_CUT = 1000;

constexpr int DIAGONALS[4] = {17, 15, -15, -17};
constexpr int STRAIGHTS[4] = {16, -16, 1, -1};

inline bool diagonal(int d) { return d == 15 || d == -15 || d == 17 || d == -17; }

// a slider that moves along d (diagonal or straight)
inline bool slides_along(int p, int d) {
    const int t = PIECE(p);
    return t == queen || (diagonal(d) ? t == bishop : t == rook);
}

}  // namespace

int POSITION::see(u32 move) {
    const int f = m_from(move), t = m_to(move);
    const int pc = m_piece(move);
    const int v_cap = piece_see_v[m_capture(move)];
    const int v_mov = piece_see_v[pc];
    if (v_mov > KING_VALUE_CUT) return v_cap;

    const int m = PCOLOR(pc), r = 1 - m;
    const int base = v_cap - v_mov;

    int att[2][SEE_LIST];
    int cnt[2] = {0, 0};
    auto add = [&](int col, int sq) {
        if (cnt[col] < SEE_LIST) att[col][cnt[col]++] = sq;
    };
    auto first_from = [&](int s, int d) {
        do s += d;
        while (board[s] == blank);
        return s;
    };

    // 1. direct attackers; a recapture by a cheaper class settles a loss
    for (int sq : {t - 15, t - 17})
        if (sq != f && board[sq] == wpawn) add(white, sq);
    for (int sq : {t + 17, t + 15})
        if (sq != f && board[sq] == bpawn) add(black, sq);
    if (cnt[r] && base + 100 < 0) return base + 100;

    for (int col : {white, black}) {
        for (LIST* n = plist[COMBINE(col, knight)]; n; n = n->next) {
            if (n->sq == f || !(_sqatt_pieces[t - n->sq] & piece_mask[wknight])) continue;
            add(col, n->sq);
            if (col == r && base + 300 < 0) return base + 300;
        }
    }
    for (int d : DIAGONALS) {
        const int sq = first_from(t, d);
        if (sq == f || !on_board(sq)) continue;
        const int p = board[sq];
        if (!slides_along(p, d)) continue;
        add(PCOLOR(p), sq);
        if (PCOLOR(p) == r && PIECE(p) == bishop && base + 300 < 0) return base + 300;
    }
    for (int d : STRAIGHTS) {
        const int sq = first_from(t, d);
        if (sq == f || !on_board(sq)) continue;
        const int p = board[sq];
        if (!slides_along(p, d)) continue;
        add(PCOLOR(p), sq);
        if (PCOLOR(p) == r && PIECE(p) == rook && base + 500 < 0) return base + 500;
    }
    for (int col : {white, black}) {
        const LIST* k = plist[COMBINE(col, king)];
        if (k && k->sq != f && (_sqatt_pieces[t - k->sq] & piece_mask[wking])) add(col, k->sq);
    }

    // 2. the mover's own battery counts only for the side to move
    if (m == player) {
        const int d = _sqatt_step[f - t];
        if (d) {
            const int sq = first_from(f, d);
            if (on_board(sq) && slides_along(board[sq], d)) add(PCOLOR(board[sq]), sq);
        }
    }

    if (!cnt[r]) return v_cap;

    // 3. the exchange, least valuable attacker first; the board is not
    // touched, so the walk behind a used man starts beyond it
    int gain[SEE_GAINS];
    int n = 1;
    gain[0] = v_cap;
    int standing = v_mov;
    int side = r;
    int used[2] = {0, 0};
    while (used[side] < cnt[side]) {
        gain[n] = standing - gain[n - 1];
        n++;
        int* a = att[side];
        int best = used[side];
        int bv = piece_see_v[board[a[best]]];
        for (int i = best + 1; i < cnt[side]; i++) {
            const int v = piece_see_v[board[a[i]]];
            if (v < bv) { bv = v; best = i; }
        }
        std::swap(a[used[side]], a[best]);
        const int sq = a[used[side]++];
        standing = bv;

        const int d = _sqatt_step[sq - t];
        if (d) {
            const int b = first_from(sq, d);
            if (b != f && on_board(b) && slides_along(board[b], d)) add(PCOLOR(board[b]), b);
        }
        side ^= 1;
    }
    while (--n > 0) gain[n - 1] = std::min(gain[n - 1], -gain[n]);
    return gain[0];
}

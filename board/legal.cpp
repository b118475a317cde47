// Legality on the unchanged board: pins, evasions and the validation of
// stored moves, without making the move.
#include "board/attack.h"
#include "board/legal.h"

namespace {

// Steps on the 0x88 board, where 16 is one rank and 1 is one file. The first four are the
// diagonals, so gen_evasions lists those king moves first.
constexpr int KING_STEPS[8] = {17, -17, 15, -15, 16, -16, 1, -1};

// Separates checkers whose line can be blocked from those that have to be captured or run from.
inline bool is_slider(int p) {
    int t = PIECE(p);
    return t == queen || t == rook || t == bishop;
}

// Converts 0x88 squares to the 0 to 63 index of in_between. The two ends are not in the set, so
// men standing on a and b do not count as blockers.
inline BITBOARD between(int a, int b) { return in_between[SQ64(a)][SQ64(b)]; }

}  // namespace

// Looks from the king through sq: nothing may stand between them, and the first man beyond must be
// an enemy attacking along that line. With the king on 4, a man on 20 and an enemy rook on 116, d
// is 16, the scan runs 36, 52 and on to 116, and 16 is returned. The result is 0 when the man is
// free. The king of col must be on the board, as its list head is read without a test.
int POSITION::pinned_on_king(int sq, int col) const {
    const int K = plist[COMBINE(col, king)]->sq;
    const int d = _sqatt_step[sq - K];
    if (d == 0 || (between(sq, K) & all_bb)) return 0;
    const int r = legal_detail::scan(board, sq, d);
    if (!on_board(r)) return 0;
    const int p = board[r];
    if (PCOLOR(p) == col) return 0;
    return (piece_mask[p] & _sqatt_pieces[r - K]) ? d : 0;
}

// Answers for a move not yet made. Castling gets 0 here, because is_legal_fast tests the king's
// path for it.
int POSITION::in_check(u32 move) const {
    return exposes_king(*this, move, plist[COMBINE(player, king)]->sq);
}

// Writes the moves that answer a check and returns the end of the list; no terminator is stored,
// and a result equal to out means there is no way out. It relies on the last history record
// describing the check: 1 is the man on the move's to square, 2 the one on rev_check, 3 both. The
// side to move must be in check.
u32* POSITION::gen_evasions(u32* out) {
    const HIST_STACK& h = hstack[hply - 1];
    u32* pm = out;
    const int s = player, o = opponent;
    const int K = plist[COMBINE(s, king)]->sq;
    const int kpc = COMBINE(s, king);

    int C = 0, l1 = 0;
    // Stays true for a double check, where no single capture or block helps and just the king
    // moves are produced.
    bool dbl = true;
    if (h.checks == 1) {
        C = m_to(h.move);
        // l1 is the step from the checker towards the king, and 0 for a pawn or knight, which
        // leaves the block list empty.
        l1 = is_slider(board[C]) ? _sqatt_step[K - C] : 0;
        dbl = false;
    } else if (h.checks == 2) {
        C = h.rev_check;
        l1 = is_slider(board[C]) ? _sqatt_step[K - C] : 0;
        dbl = false;
    }

    // King moves, tested with the king lifted off the board so that no
    // checker's line is hidden behind it, whatever the number of checkers.
    const BITBOARD kbit = __unit_bb[K];
    all_bb ^= kbit;
    for (int step : KING_STEPS) {
        const int to = K + step;
        const int p = board[to];
        if (!on_board(to) || (p && PCOLOR(p) == s)) continue;
        if (attacks(o, to)) continue;
        *pm++ = make_move(K, to, kpc, p);
    }
    // The lift has to be undone before the code below, whose line tests read all_bb.
    all_bb ^= kbit;

    if (!dbl) {
        // interposition squares, nearest to the king first
        int block[8];
        int nblock = 0;
        if (l1)
            for (int t = K - l1; t != C; t -= l1) block[nblock++] = t;

        const int pdir = pawn_dir[s];
        const int pawnc = COMBINE(s, pawn);
        const int last_rank = s == white ? 7 : 0;
        const int skip_rank = s == white ? 2 : 5;   // square a double step passes over
        // A block or capture on the last rank yields four moves, one for each promotion piece.
        auto add_pawn = [&](int from, int to, int cap) {
            if (rank_of(to) == last_rank) {
                *pm++ = make_move(from, to, pawnc, cap, COMBINE(s, queen));
                *pm++ = make_move(from, to, pawnc, cap, COMBINE(s, knight));
                *pm++ = make_move(from, to, pawnc, cap, COMBINE(s, rook));
                *pm++ = make_move(from, to, pawnc, cap, COMBINE(s, bishop));
            } else {
                *pm++ = make_move(from, to, pawnc, cap);
            }
        };

        // pawn interpositions
        for (int i = 0; i < nblock; i++) {
            const int t = block[i];
            // Works backwards from the empty square t. For White and t = 52, a pawn on 36 steps
            // once; if 36 is empty, its rank is skip_rank and a pawn on 20 may step twice.
            const int f1 = t - pdir;
            if (board[f1] == pawnc) {
                if (!pinned_on_king(f1, s)) add_pawn(f1, t, 0);
            } else if (board[f1] == blank && rank_of(f1) == skip_rank && board[f1 - pdir] == pawnc &&
                       !pinned_on_king(f1 - pdir, s)) {
                *pm++ = make_move(f1 - pdir, t, pawnc);
            }
        }

        // pawn captures of the checker
        const int cap = board[C];
        // Offsets from a target back to the squares a pawn of side s captures from: for White and
        // a checker on 68, these are 51 and 53.
        const int pl = s == white ? -17 : 17, pr = s == white ? -15 : 15;
        for (int f : {C + pl, C + pr}) {
            if (board[f] == pawnc && !pinned_on_king(f, s)) add_pawn(f, C, cap);
        }

        // en passant: legal when it removes the checker or blocks its line,
        // and opens no other line to the king; the full line test also
        // catches the rank opened through both pawns, which the pin test
        // of either pawn alone misses
        if (epsquare) {
            const int ep = epsquare;
            const int victim = ep - pdir;
            const int dk = _sqatt_step[ep - K];
            // The second case means ep lies between king and checker, so the steps to it from
            // either side cancel: king 49, checker 117 and ep 83 give 17 and -17.
            const bool resolves = victim == C || (dk != 0 && dk + _sqatt_step[ep - C] == 0);
            if (resolves) {
                for (int f : {ep + pl, ep + pr}) {
                    if (board[f] != pawnc) continue;
                    const u32 m = make_move(f, ep, pawnc, COMBINE(o, pawn), 0, EP_FLAG);
                    if (!in_check(m)) *pm++ = m;
                }
            }
        }

        // pieces: interpositions first, then the capture of the checker
        for (int type : {knight, bishop, rook, queen}) {
            const int pc = COMBINE(s, type);
            const int mask = piece_mask[pc];
            for (LIST* n = plist[pc]; n; n = n->next) {
                const int f = n->sq;
                // A pinned man is skipped even for moves along its pin, since that line holds
                // neither the checker nor a square that blocks it.
                if (pinned_on_king(f, s)) continue;
                auto reaches = [&](int t) {
                    if (!(mask & _sqatt_pieces[t - f])) return false;
                    return type == knight || !(between(t, f) & all_bb);
                };
                for (int i = 0; i < nblock; i++)
                    if (reaches(block[i])) *pm++ = make_move(f, block[i], pc);
                if (reaches(C)) *pm++ = make_move(f, C, pc, cap);
            }
        }
    }
    return pm;
}

bool POSITION::castle_path_ok(int i) const {
    const int o = opponent;
    for (BITBOARD b = cst.path[i]; b; b &= b - 1)
        if (attacks(o, first_one(b))) return false;
    if (!cst.shield[i]) return true;
    // the rook leaves: a rook or queen on the rank behind it may see the path
    const BITBOARD occ = all_bb & __unit_bb[cst.rook[i] + 8];
    for (BITBOARD b = cst.path[i]; b; b &= b - 1) {
        for (BITBOARD a = rook_attacks(__builtin_ctzll(b), occ) & pieces_bb[o]; a; a &= a - 1) {
            const int t = PIECE(board[first_one(a)]);
            if (t == rook || t == queen) return false;
        }
    }
    return true;
}

int POSITION::is_legal_fast(u32 move) const {
    const int from = m_from(move), to = m_to(move);
    const int pc = m_piece(move), cap = m_capture(move);
    if (!on_board(from) || !on_board(to) || from == to) return false;
    if (pc < wking || pc > bpawn || cap > bpawn || m_promote(move) > bpawn) return false;
    if (PCOLOR(pc) != player || board[from] != pc) return false;

    const int type = PIECE(pc);
    if (is_castle(move)) {
        const int i = 2 * player + (to > from ? 0 : 1);
        return type == king && !cap && !m_promote(move) && (castle & (1 << i)) && cst.rook[i] == to &&
               !(all_bb & cst.empty[i]) && !attacks(opponent, from) && castle_path_ok(i);
    }
    const int pdir = pawn_dir[player];
    if (cap == 0) {
        if (board[to] != blank) return false;
        if (type == pawn) {
            if (to == from + pdir) return true;
            return to == from + 2 * pdir && board[from + pdir] == blank;
        }
    } else {
        if (type == pawn) {
            if (to != from + pdir + 1 && to != from + pdir - 1) return false;
            if (is_ep(move))
                return epsquare == to && board[to] == blank && board[to - pdir] == COMBINE(opponent, pawn);
        }
        if (board[to] != cap) return false;
        if (type == pawn) return true;
    }
    if (!(piece_mask[pc] & _sqatt_pieces[to - from])) return false;
    if (type == knight || type == king) return true;
    return !(between(from, to) & all_bb);
}

// The move whose from, to and promotion `move` names; castling also by the
// king's destination (e1g1) when no other move has those squares. With the
// castling flag set (O-O) only castling matches.
int POSITION::is_legal(u32& move) {
    u32 moves[MAX_MOVES];
    const u32* const end = gen_all(moves);
    const bool castle_only = is_castle(move);
    u32 found = 0;
    for (const u32* p = moves; p != end; p++) {
        const u32 m = *p;
        if ((m & 0x0F00FFFF) == (move & 0x0F00FFFF) && (!castle_only || is_castle(m))) {
            found = m;
            break;
        }
        if (is_castle(m) && !found && m_from(m) == m_from(move) && castle_king_to(m) == m_to(move)) found = m;
    }
    if (!found) return false;
    do_move(found);
    const bool bad = attacks(player, plist[COMBINE(opponent, king)]->sq);
    undo_move();
    if (bad) return false;
    move = found;
    return true;
}

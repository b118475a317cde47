// Pseudo-legal move generation into the current ply's list. Captures use
// bitboards (the quiescence search lives on them), quiet moves walk the 0x88
// board, where the border ends every ray. The orders are fixed: the picker
// and the perft counts of the test suites depend on them.
#include "board/attack.h"
#include "base/output.h"
#include "board/position.h"

namespace {

// Bit 0 is a1; a file step is one bit and a rank step eight. The file masks drop pawns whose
// diagonal shift would wrap: a4 (bit 24) << 7 is bit 31, h4.
constexpr BITBOARD FILE_A_BB = 0x0101010101010101ULL;
constexpr BITBOARD FILE_H_BB = FILE_A_BB << 7;
constexpr BITBOARD RANK_2_BB = 0x000000000000FF00ULL;
constexpr BITBOARD RANK_7_BB = 0x00FF000000000000ULL;

// A step of 16 is one rank and 1 is one file, so 33 is two ranks up and one file right. The
// farthest reads are 119 + 33 = 152 and 0 - 33 = -33, so board must have border codes that far out
// on both sides.
constexpr int KNIGHT_STEPS[8] = {18, -18, 33, -33, 14, -14, -31, 31};
constexpr int KING_STEPS[8] = {17, -17, 15, -15, 16, -16, 1, -1};
constexpr int BISHOP_STEPS[4] = {17, -17, 15, -15};
constexpr int ROOK_STEPS[4] = {16, -16, 1, -1};

template <int C>
struct SIDE {
    static constexpr int O = 1 - C;
    static constexpr int PAWN = COMBINE(C, pawn);
    static constexpr int KING = COMBINE(C, king);
    static constexpr int QUEEN = COMBINE(C, queen);
    static constexpr int ROOK = COMBINE(C, rook);
    static constexpr int BISHOP = COMBINE(C, bishop);
    static constexpr int KNIGHT = COMBINE(C, knight);
    static constexpr int UP = C == white ? 16 : -16;
    static constexpr int LAST_RANK = C == white ? 7 : 0;
    static constexpr int HOME_PAWN_RANK = C == white ? 1 : 6;
    static constexpr int DOUBLE_PASS_RANK = C == white ? 2 : 5;
};

// captures of one pawn direction: `delta` = to - from in 0x88 terms
template <int C>
inline u32* add_pawn_captures(const int* board, u32* ml, BITBOARD dest, int delta) {
    using S = SIDE<C>;
    // Takes the lowest target first. first_one gives a 0x88 square although dest is a bitboard: a
    // white pawn on e4 (52, bit 28) reaches bit 35 with << 7, first_one makes that d5 = 67, and 67
    // - 15 = 52 is the origin again.
    while (dest) {
        const int to = first_one(dest);
        dest &= dest - 1;
        const int from = to - delta;
        const int cap = board[to];
        if (rank_of(to) == S::LAST_RANK) {
            *ml++ = make_move(from, to, S::PAWN, cap, S::QUEEN);
            *ml++ = make_move(from, to, S::PAWN, cap, S::KNIGHT);
            *ml++ = make_move(from, to, S::PAWN, cap, S::ROOK);
            *ml++ = make_move(from, to, S::PAWN, cap, S::BISHOP);
        } else {
            *ml++ = make_move(from, to, S::PAWN, cap);
        }
    }
    return ml;
}

inline u32* add_targets(const int* board, u32* ml, int from, int piece, BITBOARD dest) {
    while (dest) {
        const int to = first_one(dest);
        dest &= dest - 1;
        *ml++ = make_move(from, to, piece, board[to]);
    }
    return ml;
}

template <int C>
u32* gen_caps_for(const POSITION& s, u32* ml, bool recap) {
    using S = SIDE<C>;
    const int* board = s.board;
    BITBOARD target = s.pieces_bb[S::O] | s.pawns_bb[S::O];
    // Needs a move in the history. It narrows captures to the target square of the last move; the
    // promotion pushes and en passant below do not use target and come out regardless.
    if (recap) target &= __unit_bb[m_to(s.hstack[s.hply - 1].move)];
    const BITBOARD occ = s.all_bb;
    const BITBOARD pawns = s.pawns_bb[C];

    // pawn captures, the direction that lands one file lower (white) or
    // higher (black) first, as the 0x88 steps +15 and -15 do
    if (C == white) {
        ml = add_pawn_captures<C>(board, ml, ((pawns & ~FILE_A_BB) << 7) & target, 15);
        ml = add_pawn_captures<C>(board, ml, ((pawns & ~FILE_H_BB) << 9) & target, 17);
    } else {
        ml = add_pawn_captures<C>(board, ml, ((pawns & ~FILE_H_BB) >> 7) & target, -15);
        ml = add_pawn_captures<C>(board, ml, ((pawns & ~FILE_A_BB) >> 9) & target, -17);
    }
    // A push to the last rank is made here, but only to a queen; gen_noncaps_for adds the other
    // three pieces, so no promotion is generated twice.
    BITBOARD push = C == white ? ((pawns & RANK_7_BB) << 8) & ~occ : ((pawns & RANK_2_BB) >> 8) & ~occ;
    while (push) {
        const int to = first_one(push);
        push &= push - 1;
        *ml++ = make_move(to - S::UP, to, S::PAWN, 0, S::QUEEN);
    }
    // The en passant square is empty and thus not in target, so it needs its own step. A neighbour
    // beyond the edge reads a border code, which is no pawn, so files need no test: for ep = 83
    // (d6) white looks at 66 (c5), then 68 (e5).
    if (const int ep = s.epsquare) {
        // the capturer from the lower file first for white, higher for black
        const int victim = COMBINE(S::O, pawn);
        const int first = C == white ? ep - 17 : ep + 17, second = C == white ? ep - 15 : ep + 15;
        if (board[first] == S::PAWN) *ml++ = make_move(first, ep, S::PAWN, victim, 0, EP_FLAG);
        if (board[second] == S::PAWN) *ml++ = make_move(second, ep, S::PAWN, victim, 0, EP_FLAG);
    }

    for (const LIST* n = s.plist[S::KNIGHT]; n; n = n->next)
        ml = add_targets(board, ml, n->sq, S::KNIGHT, knight_magics[SQ64(n->sq)] & target);
    for (const LIST* n = s.plist[S::BISHOP]; n; n = n->next)
        ml = add_targets(board, ml, n->sq, S::BISHOP, bishop_attacks(SQ64(n->sq), occ) & target);
    for (const LIST* n = s.plist[S::ROOK]; n; n = n->next)
        ml = add_targets(board, ml, n->sq, S::ROOK, rook_attacks(SQ64(n->sq), occ) & target);
    for (const LIST* n = s.plist[S::QUEEN]; n; n = n->next)
        ml = add_targets(board, ml, n->sq, S::QUEEN, queen_attacks(SQ64(n->sq), occ) & target);
    if (const LIST* n = s.plist[S::KING])
        ml = add_targets(board, ml, n->sq, S::KING, king_magics[SQ64(n->sq)] & target);

    return ml;
}

inline u32* add_slides(const int* board, u32* ml, int from, int piece, const int* steps, int n) {
    for (int i = 0; i < n; i++) {
        const int d = steps[i];
        // Stops at the first man or border code, both nonzero, so captures never come out here.
        for (int to = from + d; !board[to]; to += d) *ml++ = make_move(from, to, piece);
    }
    return ml;
}

template <int C>
u32* gen_noncaps_for(const POSITION& s, u32* ml) {
    using S = SIDE<C>;
    const int* board = s.board;

    // Castling: the rights imply king and rook at home (set_board drops
    // rights that do not), so only emptiness and attacks are tested.
    constexpr int short_flag = C == white ? WSLC_FLAG : BSLC_FLAG;
    constexpr int long_flag = C == white ? WLC_FLAG : BLC_FLAG;
    if (s.castle & (short_flag | long_flag)) {
        const int k = s.plist[S::KING]->sq;
        // The king's own square is tested once for both wings; castle_path_ok tests the squares of
        // the path. The index 2 * C, plus 1 for the long side, is also the bit number that
        // is_legal_fast tests in castle.
        if (!s.attacks(S::O, k)) {
            constexpr int si = 2 * C, li = 2 * C + 1;
            if ((s.castle & short_flag) && !(s.all_bb & s.cst.empty[si]) && s.castle_path_ok(si))
                *ml++ = make_move(k, s.cst.rook[si], S::KING, 0, 0, CASTLE_FLAG);
            if ((s.castle & long_flag) && !(s.all_bb & s.cst.empty[li]) && s.castle_path_ok(li))
                *ml++ = make_move(k, s.cst.rook[li], S::KING, 0, 0, CASTLE_FLAG);
        }
    }

    for (const LIST* n = s.plist[S::KNIGHT]; n; n = n->next) {
        const int from = n->sq;
        for (int d : KNIGHT_STEPS)
            if (!board[from + d]) *ml++ = make_move(from, from + d, S::KNIGHT);
    }
    for (const LIST* n = s.plist[S::BISHOP]; n; n = n->next) ml = add_slides(board, ml, n->sq, S::BISHOP, BISHOP_STEPS, 4);
    for (const LIST* n = s.plist[S::ROOK]; n; n = n->next) ml = add_slides(board, ml, n->sq, S::ROOK, ROOK_STEPS, 4);
    for (const LIST* n = s.plist[S::QUEEN]; n; n = n->next) ml = add_slides(board, ml, n->sq, S::QUEEN, KING_STEPS, 8);
    if (const LIST* n = s.plist[S::KING]) {
        const int from = n->sq;
        for (int d : KING_STEPS)
            if (!board[from + d]) *ml++ = make_move(from, from + d, S::KING);
    }
    for (const LIST* n = s.plist[S::PAWN]; n; n = n->next) {
        const int from = n->sq, to = from + S::UP;
        // A blocked first square also rules out the double step. The queen promotion is absent
        // below because gen_caps_for makes it.
        if (board[to]) continue;
        if (rank_of(to) == S::LAST_RANK) {
            *ml++ = make_move(from, to, S::PAWN, 0, S::KNIGHT);
            *ml++ = make_move(from, to, S::PAWN, 0, S::ROOK);
            *ml++ = make_move(from, to, S::PAWN, 0, S::BISHOP);
        } else {
            *ml++ = make_move(from, to, S::PAWN);
            if (rank_of(from) == S::HOME_PAWN_RANK && !board[to + S::UP]) *ml++ = make_move(from, to + S::UP, S::PAWN);
        }
    }

    return ml;
}

// Looks for quiet moves that check directly or by uncovering a slider. Castling and promotions are
// left out. What comes out is also produced by gen_noncaps_for, so a caller using both meets those
// moves twice.
template <int C>
u32* gen_checks_for(const POSITION& s, u32* ml) {
    using S = SIDE<C>;
    const int* board = s.board;
    const int k = s.plist[COMBINE(S::O, king)]->sq;
    const int k64 = SQ64(k);

    // 1. pawn pushes onto the two squares from which a pawn checks, the one
    // a file lower for white (higher for black) first
    const int targets[2] = {C == white ? k - 15 : k + 15, C == white ? k - 17 : k + 17};
    for (int t : targets) {
        if (board[t]) continue;
        if (board[t - S::UP] == S::PAWN) {
            *ml++ = make_move(t - S::UP, t, S::PAWN);
        } else if (!board[t - S::UP] && rank_of(t - S::UP) == S::DOUBLE_PASS_RANK &&
                   board[t - 2 * S::UP] == S::PAWN) {
            *ml++ = make_move(t - 2 * S::UP, t, S::PAWN);
        }
    }

    // 2. pawns shielding the king from an own slider; pushing along the
    // line itself (king straight ahead) keeps it closed
    for (const LIST* n = s.plist[S::PAWN]; n; n = n->next) {
        const int from = n->sq;
        // Asked with the enemy's colour, pinned_on_king finds own men that stand alone between
        // that king and an own slider. d points from the king to the man, so for white d = -16
        // means the king is straight ahead.
        const int d = s.pinned_on_king(from, S::O);
        if (!d || d == -S::UP) continue;
        const int to = from + S::UP;
        if (board[to] || rank_of(to) == 0 || rank_of(to) == 7) continue;
        *ml++ = make_move(from, to, S::PAWN);
        if (rank_of(from) == S::HOME_PAWN_RANK && !board[to + S::UP]) *ml++ = make_move(from, to + S::UP, S::PAWN);
    }

    // 3. knights: a shield goes anywhere, others only where they check
    for (const LIST* n = s.plist[S::KNIGHT]; n; n = n->next) {
        const int from = n->sq;
        const bool shield = s.pinned_on_king(from, S::O) != 0;
        for (int d : KNIGHT_STEPS) {
            const int to = from + d;
            // board[to] has to be tested first: the table is indexed by the difference of two
            // squares, which is meaningful only when both are on the board.
            if (!board[to] && (shield || (_sqatt_pieces[to - k] & piece_mask[S::KNIGHT])))
                *ml++ = make_move(from, to, S::KNIGHT);
        }
    }

    // 4. sliders likewise
    auto sliders = [&](int piece, const int* steps, int nsteps) {
        const int mask = piece_mask[piece];
        for (const LIST* n = s.plist[piece]; n; n = n->next) {
            const int from = n->sq;
            // As long as the enemy king is not already in check, a shielding slider cannot move
            // along the shielded line, or it would itself be attacking the king. So each of its
            // moves opens the line.
            const bool shield = s.pinned_on_king(from, S::O) != 0;
            for (int i = 0; i < nsteps; i++) {
                const int d = steps[i];
                // all_bb still has the slider on from. That hides no new check: if from lies
                // between to and the king, the slider already faced the king along that line.
                for (int to = from + d; !board[to]; to += d)
                    if (shield || ((mask & _sqatt_pieces[k - to]) && !(in_between[SQ64(to)][k64] & s.all_bb)))
                        *ml++ = make_move(from, to, piece);
            }
        }
    };
    sliders(S::BISHOP, BISHOP_STEPS, 4);
    sliders(S::ROOK, ROOK_STEPS, 4);
    sliders(S::QUEEN, KING_STEPS, 8);

    // 5. the own king as a shield, stepping off its line
    if (const LIST* n = s.plist[S::KING]) {
        const int from = n->sq;
        // A king stepping along d or -d stays on the line and keeps it closed, hence the two
        // excluded steps.
        if (const int d = s.pinned_on_king(from, S::O)) {
            for (int st : KING_STEPS)
                if (st != d && st != -d && !board[from + st]) *ml++ = make_move(from, from + st, S::KING);
        }
    }

    return ml;
}

}  // namespace

// Writes from out onward and returns the new end without checking for room, as do gen_noncaps and
// gen_checks, so lists can be chained by passing one's end to the next.
u32* POSITION::gen_caps(u32* out, bool recap) const {
    return player == white ? gen_caps_for<white>(*this, out, recap) : gen_caps_for<black>(*this, out, recap);
}

u32* POSITION::gen_noncaps(u32* out) const {
    return player == white ? gen_noncaps_for<white>(*this, out) : gen_noncaps_for<black>(*this, out);
}

u32* POSITION::gen_checks(u32* out) const {
    return player == white ? gen_checks_for<white>(*this, out) : gen_checks_for<black>(*this, out);
}

void POSITION::print_allmoves() {
    char text[16];
    u32 moves[MAX_MOVES];
    const u32* const end = gen_all(moves);
    for (const u32* m = moves; m != end; m++) {
        do_move(*m);
        // do_move has switched sides, so the king tested is the mover's, now under opponent.
        const bool legal = !attacks(player, plist[COMBINE(opponent, king)]->sq);
        undo_move();
        if (!legal) continue;
        mov_str(*m, text);
        print("%s\n", text);
    }
}

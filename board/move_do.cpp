// Making and taking back moves. Everything derived is updated incrementally
// on the way in and copied back from the history record on the way out; the
// piece-list nodes travel with their men so list order survives take-backs.
#include <cassert>

#include "board/attack.h"
#include "board/position.h"

namespace {

// Rights lost by a move from or to a square: the king's and rooks' homes.
struct CASTLE_MASKS {
    // Masks of the rights that survive: from is indexed by the square left, to by the square
    // entered. do_move ands both, so a rook going from A1 to A8 clears a right of each side at
    // once.
    int from[128];
    int to[128];
    constexpr CASTLE_MASKS() : from(), to() {
        for (int i = 0; i < 128; i++) from[i] = to[i] = 15;
        from[E1] = ~(WSLC_FLAG | WLC_FLAG) & 15;
        // Rook homes need both tables, since a right is lost when the rook moves and when it is
        // captured. The king squares need just from, as a king is not captured.
        from[A1] = to[A1] = ~WLC_FLAG & 15;
        from[H1] = to[H1] = ~WSLC_FLAG & 15;
        from[E8] = ~(BSLC_FLAG | BLC_FLAG) & 15;
        from[A8] = to[A8] = ~BLC_FLAG & 15;
        from[H8] = to[H8] = ~BSLC_FLAG & 15;
    }
};
constexpr CASTLE_MASKS castle_masks;

}  // namespace

// the node of a man moving from a to b goes with it; b's free node goes to a
#define SWAP_NODES(a, b)          \
    do {                          \
        LIST* na = list[a];       \
        LIST* nb = list[b];       \
        list[b] = na;             \
        na->sq = (b);             \
        list[a] = nb;             \
        nb->sq = (a);             \
    } while (0)

// Saves the state, removes a captured man, moves the man, then the castled rook, and settles en
// passant, the fifty count and the rights. The sides switch last, because the steps before use
// player for the mover. The move is not tested here, so it must already fit the board; undo_move
// takes it back.
void POSITION::do_move(const u32& move) {
    assert(hply < MAX_HSTACK);
    const int from = m_from(move), to = m_to(move);
    const int piece = m_piece(move), capture = m_capture(move), promote = m_promote(move);
    const int from64 = SQ64(from), to64 = SQ64(to);
    HIST_STACK& h = hstack[hply];

    h.move = move;
    h.castle = castle;
    h.epsquare = epsquare;
    h.fifty = fifty;
    // Has to run while board, all_bb and the sides are still those before the move. The child
    // reads the result from hstack[hply - 1].
    h.checks = checks(move, h.rev_check);
    h.pcsq_score[white] = pcsq_score[white];
    h.pcsq_score[black] = pcsq_score[black];
    h.all_bb = all_bb;
    h.hash_key = hash_key;
    h.pawn_hash_key = pawn_hash_key;
    h.pieces_bb[white] = pieces_bb[white];
    h.pieces_bb[black] = pieces_bb[black];
    h.pawns_bb[white] = pawns_bb[white];
    h.pawns_bb[black] = pawns_bb[black];

    if (capture) {
        // The en passant victim stands one step behind the target: for White and to = 83 it is on
        // 67.
        const int v = is_ep(move) ? to - pawn_dir[player] : to;
        const int v64 = SQ64(v);
        // The victim goes first so that the mover finds a free node on the target square.
        // capt_prev keeps its place in the list for undo_move.
        pcRemove(capture, v, h.capt_prev);
        board[v] = 0;
        hash_key ^= piece_hkey[capture][v64];
        if (PIECE(capture) == pawn) {
            pawn_hash_key ^= piece_hkey[capture][v64];
            // The entry 8 above a square, in the half of the 0x88 board that holds no squares, is
            // the complement of its bit, so the and clears just v.
            pawns_bb[opponent] &= __unit_bb[v + 8];
            pawn_c[opponent]--;
        } else {
            pieces_bb[opponent] &= __unit_bb[v + 8];
            piece_c[opponent] -= piece_cv[capture];
        }
        pcsq_score[opponent].sub(pcsq[capture][v], pcsq[capture][v + 8]);
        man_c[capture]--;
        all_man_c--;
        // In an ordinary capture the mover takes over the square, so its occupancy bit stays; en
        // passant leaves it empty.
        if (is_ep(move)) all_bb &= __unit_bb[v + 8];
    }

    all_bb = (all_bb & __unit_bb[from + 8]) | __unit_bb[to];

    if (promote) {
        board[to] = promote;
        board[from] = 0;
        // The pawn is taken off its list and a new man is added, so prom_prev has to remember the
        // pawn's place. all_man_c does not change, as one man replaces another.
        pcAdd(promote, to, nullptr);
        pcRemove(piece, from, h.prom_prev);
        pieces_bb[player] |= __unit_bb[to];
        pawns_bb[player] &= __unit_bb[from + 8];
        pawn_c[player]--;
        piece_c[player] += piece_cv[promote];
        // The pawn key loses the pawn but does not gain the promoted piece, which enters hash_key
        // alone.
        pawn_hash_key ^= piece_hkey[piece][from64];
        hash_key ^= piece_hkey[piece][from64] ^ piece_hkey[promote][to64];
        pcsq_score[player].add(pcsq[promote][to] - pcsq[piece][from], pcsq[promote][to + 8] - pcsq[piece][from + 8]);
        man_c[piece]--;
        man_c[promote]++;
    } else {
        board[to] = piece;
        board[from] = 0;
        SWAP_NODES(from, to);
        const u64 k = piece_hkey[piece][from64] ^ piece_hkey[piece][to64];
        hash_key ^= k;
        // The mover's set has from and lacks to, so one xor flips both bits.
        const BITBOARD ft = __unit_bb[from] | __unit_bb[to];
        if (PIECE(piece) == pawn) {
            pawn_hash_key ^= k;
            pawns_bb[player] ^= ft;
        } else {
            pieces_bb[player] ^= ft;
        }
        pcsq_score[player].add(pcsq[piece][to] - pcsq[piece][from], pcsq[piece][to + 8] - pcsq[piece][from + 8]);
    }

    // The king has already been moved by the general branch; this adds the rook. A king going 4 to
    // 6 brings the rook from 7 to 5, and 4 to 2 brings it from 0 to 3.
    if (is_castle(move)) {
        int rfrom, rto;
        if (to > from) rfrom = to + 1, rto = to - 1;
        else rfrom = to - 2, rto = to + 1;
        const int r = COMBINE(player, rook);
        board[rto] = r;
        board[rfrom] = 0;
        SWAP_NODES(rfrom, rto);
        const BITBOARD ft = __unit_bb[rfrom] | __unit_bb[rto];
        pieces_bb[player] ^= ft;
        all_bb ^= ft;
        hash_key ^= piece_hkey[r][SQ64(rfrom)] ^ piece_hkey[r][SQ64(rto)];
        pcsq_score[player].add(pcsq[r][rto] - pcsq[r][rfrom], pcsq[r][rto + 8] - pcsq[r][rfrom + 8]);
    }

    // The old key must leave the hash before epsquare is overwritten.
    if (epsquare) hash_key ^= ep_hkey[file_of(epsquare)];
    fifty++;
    epsquare = 0;
    if (PIECE(piece) == pawn) {
        fifty = 0;
        if (to - from == 2 * pawn_dir[player]) {
            // Midpoint of the double step: 20 to 52 gives 36. It is set whether or not an enemy
            // pawn can capture there.
            epsquare = (from + to) >> 1;
            hash_key ^= ep_hkey[file_of(epsquare)];
        }
    } else if (capture) {
        fifty = 0;
    }

    if (castle) {
        const int c = castle & castle_masks.from[from] & castle_masks.to[to];
        if (c != castle) {
            hash_key ^= cast_hkey[castle] ^ cast_hkey[c];
            castle = c;
        }
    }

    hply++;
    player = opponent;
    opponent = invert(player);
}

// Steps back first, so that h is the record of the move and player is again the side that made it.
// Scores, keys and bitboards are copied from the record, while board, lists and man counts are
// reversed by hand. A new field changed in do_move needs one of the two treatments here.
void POSITION::undo_move() {
    hply--;
    opponent = player;
    player = invert(opponent);
    const HIST_STACK& h = hstack[hply];
    const u32 move = h.move;
    const int from = m_from(move), to = m_to(move);
    const int piece = m_piece(move), capture = m_capture(move), promote = m_promote(move);

    castle = h.castle;
    epsquare = h.epsquare;
    fifty = h.fifty;
    pcsq_score[white] = h.pcsq_score[white];
    pcsq_score[black] = h.pcsq_score[black];
    all_bb = h.all_bb;
    hash_key = h.hash_key;
    pawn_hash_key = h.pawn_hash_key;
    pieces_bb[white] = h.pieces_bb[white];
    pieces_bb[black] = h.pieces_bb[black];
    pawns_bb[white] = h.pawns_bb[white];
    pawns_bb[black] = h.pawns_bb[black];

    if (is_castle(move)) {
        int rfrom, rto;
        if (to > from) rfrom = to + 1, rto = to - 1;
        else rfrom = to - 2, rto = to + 1;
        board[rfrom] = board[rto];
        board[rto] = 0;
        SWAP_NODES(rto, rfrom);
    }

    if (promote) {
        board[from] = piece;
        board[to] = 0;
        // prom_prev puts the pawn back at its old place in the list. The predecessor of the
        // promoted man is not needed again, hence the throwaway variable.
        pcAdd(piece, from, h.prom_prev);
        LIST* unused;
        pcRemove(promote, to, unused);
        man_c[piece]++;
        man_c[promote]--;
        piece_c[player] -= piece_cv[promote];
        pawn_c[player]++;
    } else {
        board[from] = piece;
        board[to] = 0;
        SWAP_NODES(to, from);
    }

    // Comes after the mover has left, since board[to] was just cleared and its node must be free
    // for the captured man.
    if (capture) {
        const int v = is_ep(move) ? to - pawn_dir[player] : to;
        board[v] = capture;
        pcAdd(capture, v, h.capt_prev);
        man_c[capture]++;
        all_man_c++;
        if (PIECE(capture) == pawn) pawn_c[opponent]++;
        else piece_c[opponent] += piece_cv[capture];
    }
}

#undef SWAP_NODES

// Passes the turn. No man moves, so the record gets just the fields that change, and its other
// fields keep whatever an earlier move left there. That is why a null must be taken back with
// undo_null: undo_move would copy those stale values.
void POSITION::do_null() {
    assert(hply < MAX_HSTACK);
    HIST_STACK& h = hstack[hply];
    h.move = 0;
    h.epsquare = epsquare;
    h.fifty = fifty;
    // Nothing moved, so the record names no checker for the side now to play.
    h.checks = 0;
    h.hash_key = hash_key;
    if (epsquare) {
        hash_key ^= ep_hkey[file_of(epsquare)];
        epsquare = 0;
    }
    fifty++;
    player = opponent;
    opponent = invert(player);
    hply++;
}

void POSITION::undo_null() {
    // As in undo_move, hply goes down before the record is read.
    hply--;
    opponent = player;
    player = invert(opponent);
    const HIST_STACK& h = hstack[hply];
    epsquare = h.epsquare;
    fifty = h.fifty;
    hash_key = h.hash_key;
}

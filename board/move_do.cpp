// Making and taking back moves. Everything derived is updated incrementally
// on the way in and copied back from the history record on the way out; the
// piece-list nodes travel with their men so list order survives take-backs.
#include <cassert>

#include "board/attack.h"
#include "board/position.h"

namespace {

// King from kf to kt and rook from rf to rt, their nodes travelling with
// them; the squares may overlap (a king that stays, a rook onto the king's
// square), so the spare nodes of the squares taken go to the squares left.
inline void castle_nodes(LIST** list, int kf, int rf, int kt, int rt) {
    // Both nodes are read before any slot is written, because a destination may be the other man's
    // origin. With kf = 5, rf = 6, kt = 6, rt = 5 the two simply change places: no slot is spare
    // and none is left empty. With kf = 4, rf = 7, kt = 6, rt = 5 the nodes of 6 and 5 end up at 4
    // and 7.
    LIST* const nk = list[kf];
    LIST* const nr = list[rf];
    LIST* spare[2];
    int n = 0;
    if (kt != kf && kt != rf) spare[n++] = list[kt];
    if (rt != kf && rt != rf) spare[n++] = list[rt];
    list[kt] = nk;
    nk->sq = kt;
    list[rt] = nr;
    nr->sq = rt;
    n = 0;
    if (kf != kt && kf != rt) list[kf] = spare[n++], list[kf]->sq = kf;
    if (rf != kt && rf != rt) list[rf] = spare[n++], list[rf]->sq = rf;
}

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

// Plays a pseudo-legal move of the side to move without asking whether it leaves the own king
// attacked; print_allmoves, san_mov and is_legal test that afterwards and take it back with
// undo_move. The history record is filled first, since the steps below overwrite what it saves.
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
    // checks runs while the board still shows the position before the move. gen_evasions later
    // reads its result from this record: 1 puts the checker on the move's target square, 2 on
    // rev_check, and other values leave only king moves.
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

    if (is_castle(move)) {
        const int kt = castle_king_to(move), rt = castle_rook_to(move);
        const int r = COMBINE(player, rook);
        // Castling is coded as king takes own rook, so to is the rook's square. Both origins are
        // emptied before either man is placed, or a king landing on the rook's square would be
        // wiped out again.
        board[from] = 0;
        board[to] = 0;
        board[kt] = piece;
        board[rt] = r;
        castle_nodes(list, from, to, kt, rt);
        const BITBOARD gone = __unit_bb[from] | __unit_bb[to], come = __unit_bb[kt] | __unit_bb[rt];
        pieces_bb[player] = (pieces_bb[player] ^ gone) | come;
        all_bb = (all_bb ^ gone) | come;
        hash_key ^= piece_hkey[piece][from64] ^ piece_hkey[piece][SQ64(kt)] ^ piece_hkey[r][to64] ^
                    piece_hkey[r][SQ64(rt)];
        pcsq_score[player].add(pcsq[piece][kt] - pcsq[piece][from] + pcsq[r][rt] - pcsq[r][to],
                               pcsq[piece][kt + 8] - pcsq[piece][from + 8] + pcsq[r][rt + 8] - pcsq[r][to + 8]);
    } else {
        if (capture) {
            // En passant takes behind the target: white e5xd6 has to = 83 and v = 83 - 16 = 67,
            // which is d5.
            const int v = is_ep(move) ? to - pawn_dir[player] : to;
            const int v64 = SQ64(v);
            // The victim leaves first, so that list[to] holds a free node when SWAP_NODES trades
            // it for the mover's. undo_move hands h.capt_prev to pcAdd to restore the victim's
            // place in its list.
            pcRemove(capture, v, h.capt_prev);
            board[v] = 0;
            hash_key ^= piece_hkey[capture][v64];
            if (PIECE(capture) == pawn) {
                pawn_hash_key ^= piece_hkey[capture][v64];
                pawns_bb[opponent] &= __unit_bb[v + 8];
                pawn_c[opponent]--;
            } else {
                pieces_bb[opponent] &= __unit_bb[v + 8];
                piece_c[opponent] -= piece_cv[capture];
            }
            pcsq_score[opponent].sub(pcsq[capture][v], pcsq[capture][v + 8]);
            man_c[capture]--;
            all_man_c--;
            // An ordinary victim stood on to, which the mover fills again below; only en passant
            // leaves a further square to clear.
            if (is_ep(move)) all_bb &= __unit_bb[v + 8];
        }

        all_bb = (all_bb & __unit_bb[from + 8]) | __unit_bb[to];

        // A promotion cannot swap nodes, because the pawn and the new piece belong to different
        // lists; one is removed and the other added. The pawn key only loses the pawn.
        if (promote) {
            board[to] = promote;
            board[from] = 0;
            pcAdd(promote, to, nullptr);
            pcRemove(piece, from, h.prom_prev);
            pieces_bb[player] |= __unit_bb[to];
            pawns_bb[player] &= __unit_bb[from + 8];
            pawn_c[player]--;
            piece_c[player] += piece_cv[promote];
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
            const BITBOARD ft = __unit_bb[from] | __unit_bb[to];
            if (PIECE(piece) == pawn) {
                pawn_hash_key ^= k;
                pawns_bb[player] ^= ft;
            } else {
                pieces_bb[player] ^= ft;
            }
            pcsq_score[player].add(pcsq[piece][to] - pcsq[piece][from], pcsq[piece][to + 8] - pcsq[piece][from + 8]);
        }
    }

    if (epsquare) hash_key ^= ep_hkey[file_of(epsquare)];
    fifty++;
    epsquare = 0;
    if (PIECE(piece) == pawn) {
        fifty = 0;
        if (to - from == 2 * pawn_dir[player]) {
            // Set after every double step, whether or not an enemy pawn can capture: e2-e4 gives
            // (20 + 52) >> 1 = 36, e3. The key depends on the file only.
            epsquare = (from + to) >> 1;
            hash_key ^= ep_hkey[file_of(epsquare)];
        }
    } else if (capture) {
        fifty = 0;
    }

    if (castle) {
        // Masking with both squares covers, in one step, a king or rook that leaves home and a
        // rook captured at home.
        const int c = castle & cst.keep[from] & cst.keep[to];
        if (c != castle) {
            hash_key ^= cast_hkey[castle] ^ cast_hkey[c];
            castle = c;
        }
    }

    hply++;
    player = opponent;
    opponent = invert(player);
}

// The sides and hply go back first, as the code below means the mover by player. Scores, keys and
// bitboards are copied from the record, while board, nodes and man counts are reversed by hand; a
// new field changed by do_move needs one of the two.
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
        const int kt = castle_king_to(move), rt = castle_rook_to(move);
        board[kt] = 0;
        board[rt] = 0;
        board[from] = piece;
        board[to] = COMBINE(player, rook);
        castle_nodes(list, kt, rt, from, to);
        return;
    }

    if (promote) {
        board[from] = piece;
        board[to] = 0;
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

    // The victim returns last: the mover must have left to, both on the board and in list, before
    // a man is put back there.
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

// Saves just what a null move changes, so the rest of the record may hold values of an earlier
// move. Take it back with undo_null, since undo_move would copy those too.
void POSITION::do_null() {
    assert(hply < MAX_HSTACK);
    HIST_STACK& h = hstack[hply];
    h.move = 0;
    h.epsquare = epsquare;
    h.fifty = fifty;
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
    hply--;
    opponent = player;
    player = invert(opponent);
    const HIST_STACK& h = hstack[hply];
    epsquare = h.epsquare;
    fifty = h.fifty;
    hash_key = h.hash_key;
}

// Copying one searcher into another: a helper's start at a split point or
// the root, and the root searcher's start from the game position.
#include "search/processor.h"

#include <cstring>

// Nodes are owned per searcher, so a list pointer is mapped to this
// searcher's node on the square the source's node is on now: the two lists
// hold the same men in the same order, so the nodes correspond one to one.
static LIST* own_node(LIST* const* list, const LIST* node) { return node ? list[node->sq] : nullptr; }

void SEARCHER::COPY(SEARCHER* from) {
    // position
    std::memcpy(board_buf, from->board_buf, sizeof(board_buf));
    for (int pc = 0; pc < 15; pc++) {
        LIST* prev = nullptr;
        plist[pc] = nullptr;
        for (const LIST* n = from->plist[pc]; n; n = n->next) {
            LIST* mine = list[n->sq];
            mine->prev = prev;
            if (prev) prev->next = mine;
            else plist[pc] = mine;
            prev = mine;
        }
        if (prev) prev->next = nullptr;
    }
    player = from->player;
    opponent = from->opponent;
    castle = from->castle;
    epsquare = from->epsquare;
    fifty = from->fifty;
    hply = from->hply;
    ply = from->ply;
    for (int c = 0; c < 2; c++) {
        pawn_c[c] = from->pawn_c[c];
        piece_c[c] = from->piece_c[c];
        pieces_bb[c] = from->pieces_bb[c];
        pawns_bb[c] = from->pawns_bb[c];
        pcsq_score[c] = from->pcsq_score[c];
    }
    std::memcpy(man_c, from->man_c, sizeof(man_c));
    all_man_c = from->all_man_c;
    all_bb = from->all_bb;
    hash_key = from->hash_key;
    pawn_hash_key = from->pawn_hash_key;

    // history, from the guard record before the first move up to hply; a
    // record's list links are set only for a capture or a promotion, and the
    // record at hply is not written yet
    for (int i = -1; i <= hply; i++) {
        const HIST_STACK& h = from->hstack[i];
        hstack[i] = h;
        const bool made = i >= 0 && i < hply;
        hstack[i].capt_prev = made && m_capture(h.move) ? own_node(list, h.capt_prev) : nullptr;
        hstack[i].prom_prev = made && m_promote(h.move) ? own_node(list, h.prom_prev) : nullptr;
    }

    // search line: killers everywhere, the node fields up to the current ply
    for (int i = 0; i < MAX_PLY; i++) {
        stack[i].killer[0] = from->stack[i].killer[0];
        stack[i].killer[1] = from->stack[i].killer[1];
    }
    for (int i = 0; i <= ply; i++) {
        STACK& t = stack[i];
        const STACK& f = from->stack[i];
        t.current_move = f.current_move;
        t.count = f.count;
        t.best_score = f.best_score;
        t.best_move = f.best_move;
        t.hash_move = f.hash_move;
        t.hash_flags = f.hash_flags;
        t.hash_depth = f.hash_depth;
        t.hash_score = f.hash_score;
        t.extension = f.extension;
        t.reduction = f.reduction;
        t.mate_threat = f.mate_threat;
        t.singular = f.singular;
        t.alpha = f.alpha;
        t.beta = f.beta;
        t.depth = f.depth;
        t.o_alpha = f.o_alpha;
        t.o_beta = f.o_beta;
        t.o_depth = f.o_depth;
        t.node_type = f.node_type;
        t.next_node_type = f.next_node_type;
        t.flag = f.flag;
        t.search_state = f.search_state;
        t.eval_score = f.eval_score;
    }
    pstack = stack + ply;
}

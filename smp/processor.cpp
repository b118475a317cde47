// Copying one searcher into another: a helper's start at a split point or
// the root, and the root searcher's start from the game position.
#include "search/processor.h"


namespace {
// the fields of a node on the search line that a copy carries (the first
// group of STACK)
void copy_node(STACK& t, const STACK& f) {
    t.alpha = f.alpha;
    t.beta = f.beta;
    t.depth = f.depth;
    t.o_alpha = f.o_alpha;
    t.o_beta = f.o_beta;
    t.o_depth = f.o_depth;
    t.node_type = f.node_type;
    t.next_node_type = f.next_node_type;
    t.search_state = f.search_state;
    t.flag = f.flag;
    t.extension = f.extension;
    t.reduction = f.reduction;
    t.eval_score = f.eval_score;
    t.hash_move = f.hash_move;
    t.hash_flags = f.hash_flags;
    t.hash_depth = f.hash_depth;
    t.hash_score = f.hash_score;
    t.mate_threat = f.mate_threat;
    t.singular = f.singular;
    t.current_move = f.current_move;
    t.count = f.count;
    t.best_score = f.best_score;
    t.best_move = f.best_move;
}
}  // namespace

void SEARCHER::COPY(SEARCHER* from) {
    pos.copy_from(from->pos);
    ply = from->ply;

    // search line: killers everywhere, the node fields up to the current ply
    for (int i = 0; i < MAX_PLY; i++) {
        stack[i].killer[0] = from->stack[i].killer[0];
        stack[i].killer[1] = from->stack[i].killer[1];
    }
    for (int i = 0; i <= ply; i++) copy_node(stack[i], from->stack[i]);
    pstack = stack + ply;
    // the changes that led here are the other thread's: built afresh here
    nnue.invalidate(ply);
}

void SEARCHER::set_root(const POSITION& game) {
    static const STACK fresh{};
    pos.copy_from(game);
    ply = 0;
    for (int i = 0; i < MAX_PLY; i++) stack[i].killer[0] = stack[i].killer[1] = 0;
    copy_node(stack[0], fresh);
    pstack = stack;
    nnue.invalidate(0);
}

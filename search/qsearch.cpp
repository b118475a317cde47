// Quiescence search: below the horizon only captures, a few quiet checks and
// all evasions are searched, so the static score is taken in quiet positions.
// It walks the ply stack like the main search, without recursion.
#include <cassert>

#include "eval/bitbase.h"
#include "search/processor.h"
#include "search/rules.h"
#include "search/run.h"

using namespace rules;

void SEARCHER::qsearch() {
    const int entry_ply = ply;
    enum { ENTER, MOVES, LEAVE } at = ENTER;
    for (;;) {
        STACK* s = pstack;
        if (at == ENTER) {
            // 1. Fresh node.
            nodes++;
            qnodes++;
            if (ply > sel_depth) sel_depth = ply;
            s->gen_status = GenStage::Q_START;
            s->pv_length = ply;
            s->best_score = -MATE_SCORE;
            s->best_move = 0;
            s->legal_moves = 0;
            at = LEAVE;
            // 2. No score here can beat a shorter mate already found.
            if (mate_distance_cut(s->alpha, ply)) {
                s->best_score = s->alpha;
            // 3. Draws by rule (not at the first ply: the root's move is played anyway).
            } else if (ply > 1 && draw_by_rule()) {
                s->best_score = 0;
            // 4. The end of the ply stack.
            } else if (ply > MAX_SEARCH_PLY) {
                s->best_score = eval();
            // 5. Bitbases know small endings.
            } else if (egbb_is_loaded && pos.all_man_c <= 5 && bitbase_cutoff()) {
                // the probe has set best_score
            } else {
                // 6. Stand pat: out of check the side to move may decline every capture.
                at = MOVES;
                if (!pos.hply_in_check()) {
                    const int e = eval();
                    s->eval_score = e;
                    s->best_score = e;
                    if (e > s->alpha) {
                        if (e >= s->beta)
                            at = LEAVE;
                        else
                            s->alpha = e;
                    }
                }
            }
        }
        if (at == MOVES) {
            // 7. Next capture, check or evasion; the picker filters losing ones.
            const u32 move = get_qmove();
            if (move) {
                s->current_move = move;
                s->legal_moves++;
                assert(ply < MAX_PLY - 1);
                PUSH_MOVE(move);
                STACK* c = pstack;
                c->alpha = -s->beta;
                c->beta = -s->alpha;
                c->depth = s->depth - PLY;
                c->qcheck_depth = s->qcheck_depth - PLY;
                at = ENTER;
                continue;
            }
            // No move left: in check without an evasion is mate. Stalemate is not looked for.
            if (pos.hply_in_check() && s->legal_moves == 0) s->best_score = mated_score(ply);
            at = LEAVE;
        }
        // Return to the parent, or out of the quiescence search.
        if (ply == entry_ply || smp.stop_flag || search_run.abort_search) return;
        const int score = -s->best_score;
        POP_MOVE();
        STACK* p = pstack;
        at = MOVES;
        if (score <= p->best_score) continue;
        p->best_score = score;
        p->best_move = p->current_move;
        if (score <= p->alpha) continue;
        if (score >= p->beta) {
            at = LEAVE;
            continue;
        }
        p->alpha = score;
        UPDATE_PV(p->current_move);
    }
}

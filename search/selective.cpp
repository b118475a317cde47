// Selectivity: how deep each move is searched, and which are not searched.
#include "eval/eval.h"
#include "search/processor.h"
#include "search/params.h"
#include "search/rules.h"
#include "search/run.h"

using namespace rules;

namespace {

// The picker's stage while it hands out moves of a kind (see GenStage).
constexpr GenStage GEN_REPLAY_DONE = GenStage::REPLAY_END;
constexpr GenStage GEN_QUIETS = GenStage::LOSING;
constexpr GenStage GEN_BAD_CAPTURES = GenStage::END;

constexpr int EXT_CHECK = 4;
constexpr int EXT_PASSED = 4;
constexpr int EXT_PASSED_CHECK = 8;
constexpr int EXT_SINGLE_REPLY = 2;
constexpr int EXT_RECAPTURE = 4;
constexpr int EXT_PAWN_ENDING = 4;
constexpr int EXT_SINGULAR = 4;
constexpr int EXT_MAX = 4;
constexpr int PASSED_EXEMPT_MIN_PLIES = 5;   // non-PV passed-pawn pushes are exempt above this

}  // namespace

bool SEARCHER::shallow_prune() {
    STACK* s = pstack;
    // Never at PV nodes, extended moves or replies to a null move.
    if (s->node_type == NodeType::PV || s->extension || ply == 0 || (s - 1)->search_state == SearchState::NULL_MOVE)
        return false;
    const int rfp = search_params.rfp_plies;
    const bool linear = rfp > 0 && s->depth <= rfp * PLY;
    if (s->depth > SHALLOW_MAX_DEPTH && !linear) return false;
    // 1-2. Static score and its margin.
    const int e = eval();
    s->eval_score = e;
    // Static null move by a margin linear in depth, deeper than the rules below.
    if (linear && e - bounded_margin(search_params.rfp_margin) * std::max(plies(s->depth), 1) >= s->beta) {
        s->best_score = s->beta;
        return true;
    }
    if (s->depth > SHALLOW_MAX_DEPTH) return false;
    const int margin = razor_margin(s->depth, search_params.futility_margin);
    // 3. Razoring: far below alpha, the captures alone must bring the score back.
    if (e + margin < s->alpha) {
        const int alpha = s->alpha;
        s->qcheck_depth = qcheck_depth(search_params.qcheck_plies, false);
        qsearch();
        if (smp.stop_flag || search_run.abort_search) return true;
        if (s->best_score + margin < alpha) return true;
        // qsearch raises alpha in place; the full search needs the node's own window
        s->alpha = alpha;
        return false;
    }
    // 4. Static null move: far above beta, the node is taken as failing high.
    if (e - margin >= s->beta) {
        s->best_score = s->beta;
        return true;
    }
    return false;
}

bool SEARCHER::be_selective() {
    STACK* c = pstack;
    STACK* p = c - 1;
    const u32 m = p->current_move;
    const int n = p->legal_moves;
    const bool gives_check = pos.hstack[pos.hply - 1].checks != 0;
    const bool pawn_move = PIECE(m_piece(m)) == pawn;
    const bool capture = m_capture(m) != 0;

    // 1. Root moves: only the later quiet ones are searched a ply shallower.
    if (ply == 1) {
        if (n > 3 && !gives_check && !capture && !(pawn_move && is_passed(pos, m))) {
            c->reduction = PLY;
            c->depth = p->depth - 2 * PLY;
        }
        return false;
    }

    // 2. Where the move came from in the picker.
    const bool p_in_check = pos.hstack[pos.hply - 2].checks != 0;
    const int index = p->current_index - 1;
    // evasions of a replayed list stay evasions: they are never pruned or reduced
    const bool replay_late = p->gen_status == GEN_REPLAY_DONE && index >= p->noncap_start && !p_in_check;
    const bool late_quiet = p->gen_status == GEN_QUIETS || (replay_late && !capture);
    const bool bad_move = p->gen_status == GEN_BAD_CAPTURES || (replay_late && capture);

    // 3. Extensions; an exempt move is spared all pruning and reductions.
    const bool passed = pawn_move && is_passed(pos, m);
    int e = 0;
    if (p->node_type == NodeType::PV) {
        if (gives_check) {
            e = EXT_CHECK;
            c->extension = 1;
        }
        if (passed) {
            e = gives_check ? EXT_PASSED_CHECK : EXT_PASSED;
            c->extension = 1;
        }
    } else {
        if (gives_check) {
            c->extension = 1;
            if (search_params.check_ext) e = EXT_CHECK;
        }
        if (plies(p->depth) > PASSED_EXEMPT_MIN_PLIES && passed) c->extension = 1;
    }
    if (p->mate_threat) c->extension = 1;
    if (p->count == 1 && p_in_check) {
        e += EXT_SINGLE_REPLY;
        c->extension = 1;
    }
    if (capture) {
        const u32 prev = pos.hstack[pos.hply - 2].move;
        if (m_capture(prev) && m_to(prev) == m_to(m) && piece_cv[m_capture(prev)] == piece_cv[m_capture(m)]) {
            e += EXT_RECAPTURE;
            c->extension = 1;
        }
        if (pos.piece_c[white] == 0 && pos.piece_c[black] == 0 && PIECE(m_capture(m)) != pawn) {
            e += EXT_PAWN_ENDING;
            c->extension = 1;
        }
    }
    if (n == 1 && p->singular) {
        e += EXT_SINGULAR;
        c->extension = 1;
    }
    c->depth += std::min(e, EXT_MAX);
    if (c->extension) return false;

    // 4. Late quiet moves: pruned near the leaves, reduced everywhere.
    if (late_quiet) {
        const int left = plies(p->depth);
        if (left <= SELECTIVE_MAX_PLIES && p->node_type != NodeType::PV) {
            if (left <= search_params.lmp_plies && n > search_params.lmp_base + search_params.lmp_slope * left * left)
                return true;
            const int margin = futility_move_margin(search_params.futility_margin, left, n);
            c->eval_score = eval();
            if (margin - c->eval_score < p->alpha) {
                if (-c->eval_score > p->best_score) {
                    p->best_score = -c->eval_score;
                    p->best_move = m;
                }
                return true;
            }
        }
        const bool pv = p->node_type == NodeType::PV;
        const int r = search_params.lmr_log ? log_reduction(n, c->depth, pv) : lmr_reduction(n, c->depth, pv);
        c->depth -= r;
        c->reduction += r;
        return false;
    }
    // 5. Losing captures from the end of the list: one ply less.
    if (bad_move && n > 1 && c->depth > PLY) {
        c->depth -= PLY;
        c->reduction += PLY;
    }
    return false;
}

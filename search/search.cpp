// The main search: one loop per thread that walks the tree through the ply
// stack. A node is a STACK entry; descending pushes an entry, finishing pops
// it, and every step returns the place where the walk goes on. Nothing here
// recurses, so a node can be parked and continued by another thread.
#include <cassert>

#include "base/output.h"
#include "eval/bitbase.h"
#include "search/clock.h"
#include "search/parallel.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/rules.h"
#include "search/run.h"
#include "search/sort.h"
#include "search/syzygy.h"

using namespace rules;

namespace {

// Places the walk can be at; the last two end a walk.
enum {
    NEW_NODE, DISPATCH, MOVE_LOOP, END_OF_MOVES, END_STORE, SUB_SEARCH_END, RETURN,
    WALK_DONE,     // the starting node finished, or the searcher was stopped
    WALK_SWITCH,   // the thread now runs another searcher (a split point copy)
    IDLE,          // the thread waits for work
};

constexpr int SCORE_SEARCHED = 5000;     // score_st of a searched move: subtree size + this
constexpr int SCORE_IID_BEST = 16777216; // puts the IID best move first in the replay
constexpr u64 MAX_SUBTREE = 0x7FFFFFFF - SCORE_SEARCHED;
constexpr int HISTORY_MAX = 16384;       // bound of a history entry under history_malus
constexpr int HISTORY_BONUS_MAX = 1200;

inline bool in_singular_loop(const STACK* s) { return s->search_state == (SearchState::SINGULAR | SearchState::MOVES); }

// A search of the node itself (IID, the singular test) in its own window and
// depth; the node's are kept for sub_search_end to put back.
void begin_sub_search(STACK* s, SearchState state, int alpha, int beta, int depth) {
    s->o_alpha = s->alpha;
    s->o_beta = s->beta;
    s->o_depth = s->depth;
    s->search_state = state;
    s->alpha = alpha;
    s->beta = beta;
    s->depth = depth;
}

}  // namespace

bool SEARCHER::bitbase_cutoff() {
    // Above the probe depth only fresh material or pawn configurations are
    // worth a probe; below it only what the library keeps in memory.
    if (ply < search_run.probe_depth) {
        u32 last = pos.hstack[pos.hply - 1].move;
        if (!m_capture(last) && PIECE(m_piece(last)) != pawn) return false;
    } else if (ply > search_run.probe_depth) {
        if (!(egbb_load_type > 0 && (pos.all_man_c <= 4 || egbb_load_type == 3))) return false;
    }
    int score;
    if (!probe_bitbases(pos, score)) return false;
    egbb_probes++;
    // shorter wins and longer losses score better
    if (score > 0) score -= 40 * (ply + 1);
    else if (score < 0) score += 40 * (ply + 1);
    pstack->best_score = score;
    return true;
}

void SEARCHER::UPDATE_PV(u32 move) {
    STACK* s = pstack;
    const STACK* c = s + 1;
    s->pv[ply] = move;
    for (int i = ply + 1; i < c->pv_length; i++) s->pv[i] = c->pv[i];
    s->pv_length = c->pv_length;
}

bool SEARCHER::draw_by_rule() const {
    if (pos.fifty > 100 || (pos.fifty == 100 && !pos.hply_in_check())) return true;
    // entries below 0 would be before the game record (a FEN's fifty can exceed hply)
    const int last = std::max(pos.hply - pos.fifty, 0);
    for (int i = pos.hply - 2; i >= last; i -= 2)
        if (pos.hstack[i].hash_key == pos.hash_key) return true;
    return false;
}

void HISTORY_TABLES::reset_ordering() {
    for (auto& row : history)
        for (auto& h : row) h.store(0, std::memory_order_relaxed);
    for (auto& row : refutation)
        for (auto& r : row) r.store(0, std::memory_order_relaxed);
}

int SEARCHER::walk(int at) {
    for (;;) {
        switch (at) {
        case NEW_NODE: at = new_node(); break;
        case DISPATCH:
            switch (pstack->search_state) {
            case SearchState::IID: at = iid_stage(); break;
            case SearchState::SINGULAR: at = singular_stage(); break;
            default: at = at_null_stage(pstack->search_state) ? null_stage() : MOVE_LOOP; break;
            }
            break;
        case MOVE_LOOP: at = move_loop(); break;
        case END_OF_MOVES: at = end_of_moves(); break;
        case END_STORE: at = end_store(); break;
        case SUB_SEARCH_END: at = sub_search_end(); break;
        case RETURN: at = on_return(); break;
        default: return at;
        }
    }
}

int SEARCHER::new_node() {
    STACK* s = pstack;
    // 1. Out of depth: the quiescence search settles the captures and checks.
    if (s->depth <= 0) {
        s->qcheck_depth = qcheck_depth(search_params.qcheck_plies, s->node_type == NodeType::PV);
        prefetch_qtt();
        qsearch();
        return RETURN;
    }
    // 2. The TT slot is needed soon; start loading it now.
    prefetch_tt();
    // 3. Syzygy knows small endings, and counts the fifty-move rule: asked
    // before the pruning below would judge the node by its static score.
    s->tb_limit = 0;
    if (pos.all_man_c <= syzygy_men && syzygy_cutoff()) return RETURN;
    // 4. Shallow nodes far from the window end on their static score.
    if (shallow_prune()) return RETURN;
    return on_node_entry();
}

int SEARCHER::on_node_entry() {
    STACK* s = pstack;
    // 4.1 Fresh node state.
    nodes++;
    if (ply > sel_depth) sel_depth = ply;
    s->gen_status = GenStage::START;
    s->flag = UPPER;
    s->pv_length = ply;
    s->legal_moves = 0;
    s->quiets_tried = 0;
    s->hash_move = 0;
    s->best_score = -MATE_SCORE;
    s->best_move = 0;
    s->mate_threat = 0;
    s->singular = 0;
    s->all_done = true;
    s->second_pass = false;
    s->next_node_type = s->node_type == NodeType::PV ? NodeType::PV : s->node_type == NodeType::CUT ? NodeType::ALL : NodeType::CUT;

    // 4.2 The root replays the list the root search prepared.
    if (ply == 0) {
        s->gen_status = GenStage::REPLAY;
        return DISPATCH;
    }
    // 4.3 No score here can beat a shorter mate already found.
    if (mate_distance_cut(s->alpha, ply)) {
        s->best_score = s->alpha;
        return RETURN;
    }
    // 4.4 Draws by rule, and the end of the ply stack.
    if (ply > 1) {
        if (draw_by_rule()) {
            s->best_score = 0;
            return RETURN;
        }
        if (ply > MAX_SEARCH_PLY) {
            s->best_score = eval();
            return RETURN;
        }
    }
    // 4.5 Only the main thread looks at the clock.
    if (smp.processor_id == 0 && nodes > time_check) {
        time_check += poll_nodes;
        if (search_run.abort_search) return RETURN;
        check_quit();
        if (search_run.abort_search) return RETURN;
    }

    // 5. Transposition table; in ABDADA a sibling's busy node is deferred.
    // A lone thread has no sibling: its markers would only cost it bounds.
    bool exclusive = false;
    if (search_params.smp_mode == SmpMode::ABDADA && ply > 1 && PROCESSOR::n_processors > 1) {
        const STACK* p = s - 1;
        if (plies(p->depth) > search_params.smp_depth && p->search_state != SearchState::NULL_MOVE && !p->second_pass)
            exclusive = p->legal_moves > 1;
    }
    s->hash_flags = probe_hash(pos.player, pos.hash_key, s->depth, ply, s->hash_score, s->hash_move, s->alpha, s->beta,
                               s->mate_threat, s->singular, s->hash_depth, exclusive);
    if (exclusive && s->hash_flags == HASH_BUSY) {
        s->best_score = DEFERRED;
        return RETURN;
    }
    if (s->singular && s->hash_flags != HASH_NEAR_CUT) s->singular = 0;

    // 6. A deep enough bound ends the node.
    if (hash_cutoff()) return RETURN;

    // 7. Bitbases know the result of small endings (Syzygy came first).
    if (egbb_is_loaded && pos.all_man_c <= 5 && bitbase_cutoff()) return RETURN;

    // A node that goes on marks itself as in progress for the other threads.
    if (exclusive && s->hash_flags != HASH_FOUND)
        record_hash(pos.player, pos.hash_key, 255, 0, HASH_BUSY, 0, 0, 0, 0);
    return DISPATCH;
}

bool SEARCHER::hash_cutoff() {
    STACK* s = pstack;
    if (s->hash_flags < EXACT || s->hash_flags > LOWER) return false;
    // PV nodes keep their line unless the entry is strictly deeper
    if (s->node_type == NodeType::PV && !(ply > 0 && s->hash_depth > s->depth)) return false;
    if (s->hash_move) {
        s->pv[ply] = s->hash_move;
        s->pv_length = ply + 1;
    }
    s->best_move = s->hash_move;
    s->best_score = s->hash_score;
    return true;
}

int SEARCHER::null_stage() {
    STACK* s = pstack;
    // Passing is only informative when the side to move is already doing well.
    if (!pos.hply_in_check() && s->hash_flags != HASH_NO_NULL && s->depth > NULL_MIN_DEPTH &&
        s->node_type != NodeType::PV && pos.piece_c[pos.player] != 0) {
        s->eval_score = eval();
        if (s->eval_score >= s->beta) {
            const int child_depth = null_move_depth(s->depth, s->eval_score - s->beta);
            assert(ply < MAX_PLY - 1);
            do_null();
            STACK* c = pstack;
            c->extension = 0;
            c->reduction = 0;
            c->alpha = -s->beta;
            c->beta = 1 - s->beta;
            c->node_type = s->next_node_type;
            c->search_state = SearchState::MOVES;
            c->depth = child_depth;
            return NEW_NODE;
        }
    }
    s->search_state = SearchState::IID;
    return iid_stage();
}

int SEARCHER::iid_stage() {
    STACK* s = pstack;
    // Without a hash move, a shallower search of the node itself finds one.
    if (iid_applies(search_params.use_iid, s->node_type, s->hash_move, s->depth)) {
        begin_sub_search(s, SearchState::IID | SearchState::MOVES, s->alpha, s->beta, iid_depth(s->depth, s->node_type));
        return MOVE_LOOP;
    }
    s->search_state = SearchState::SINGULAR;
    return singular_stage();
}

int SEARCHER::singular_stage() {
    STACK* s = pstack;
    // A hash move that no other move comes near deserves an extension.
    if (search_params.use_singular && s->node_type != NodeType::ALL && s->hash_move && s->depth > SINGULAR_MIN_DEPTH &&
        s->hash_flags == HASH_NEAR_CUT && !s->singular) {
        const int alpha = s->hash_score - bounded_margin(search_params.singular_margin);
        begin_sub_search(s, SearchState::SINGULAR | SearchState::MOVES, alpha, alpha + 1, s->hash_depth - SINGULAR_DEPTH_CUT);
        return MOVE_LOOP;
    }
    s->search_state = SearchState::MOVES;
    return MOVE_LOOP;
}

int SEARCHER::move_loop() {
    for (;;) {
        STACK* s = pstack;
        // 1. Next move: a YBW helper at its split ply shares its master's list.
        u32 move;
        if (smp.master && ply == stop_ply && search_params.smp_mode == SmpMode::YBW) {
            move = parallel_hooks.shared_move(*this);
            // the helper's share is done; the master ends the node (and any
            // sub-search) once its last helper has reported
            if (!move) return RETURN;
        } else {
            move = get_move();
            if (!move) return END_OF_MOVES;
            s->current_move = move;
            // 2. Count it and remember where its subtree starts.
            s->legal_moves++;
            s->start_nodes = nodes;
            if (ply == 0 && smp.processor_id == 0)
                search_run.reporter->root_move(move, s->current_index, get_time() - search_run.start_time);
        }
        // ABDADA second pass: only the deferred moves are searched again.
        if (s->second_pass && s->score_st[s->current_index - 1] != -DEFERRED) continue;
        // 3. The singular test measures the other moves against the hash move.
        if (in_singular_loop(s) && s->legal_moves == 1) continue;

        // 4. Descend.
        assert(ply < MAX_PLY - 1);
        PUSH_MOVE(move);
        STACK* c = pstack;
        c->extension = 0;
        c->reduction = 0;
        c->depth = s->depth - PLY;
        // 5. Extensions, reductions, pruning.
        if (be_selective()) {
            POP_MOVE();
            continue;
        }
        // 6. Window and type: a PV node searches its later moves with a null window first.
        if (s->node_type == NodeType::PV) {
            if (s->legal_moves == 1) {
                c->alpha = -s->beta;
                c->beta = -s->alpha;
                c->node_type = s->next_node_type;
            } else {
                c->alpha = -s->alpha - 1;
                c->beta = -s->alpha;
                c->node_type = NodeType::CUT;
            }
        } else {
            c->alpha = -s->beta;
            c->beta = -s->alpha;
            c->node_type = s->legal_moves > 3 ? NodeType::CUT : s->next_node_type;
        }
        // 7. The child starts at its null-move stage.
        c->search_state = SearchState::NULL_MOVE;
        return NEW_NODE;
    }
}

int SEARCHER::on_return() {
    // 1. The walk ends where it began, or when someone stops it.
    if (ply == stop_ply || smp.stop_flag || search_run.abort_search) return WALK_DONE;
    STACK* c = pstack;
    STACK* p = c - 1;
    const int score = -c->best_score;

    // 2. Return from the null move.
    if (at_null_stage(p->search_state)) {
        undo_null();
        if (score >= p->beta) {
            p->best_score = score;
            p->best_move = 0;
            p->flag = LOWER;
            record_hash(pos.player, pos.hash_key, p->depth, ply, LOWER, score, 0, p->mate_threat, p->singular);
            return RETURN;
        }
        if (score == null_mate_threat_score(ply)) p->mate_threat = 1;
        p->search_state = SearchState::IID;
        return DISPATCH;
    }

    // 2.1-2.2 A move that beat alpha at less depth or with a null window is verified.
    if (!(search_params.smp_mode != SmpMode::YBW && score == -DEFERRED)) {
        if (c->reduction > 0 && score > p->alpha) {
            const int back = search_params.research_full ? c->reduction : PLY;
            c->reduction -= back;
            c->depth += back;
            c->alpha = -p->alpha - 1;
            c->beta = -p->alpha;
            c->node_type = NodeType::CUT;
            c->search_state = SearchState::NULL_MOVE;
            return NEW_NODE;
        }
        if (p->node_type == NodeType::PV && c->node_type != NodeType::PV && score > p->alpha && score < p->beta) {
            c->node_type = NodeType::PV;
            c->alpha = -p->beta;
            c->beta = -p->alpha;
            c->search_state = SearchState::NULL_MOVE;
            return NEW_NODE;
        }
    }
    // 2.3 Back to the parent with the child's score.
    POP_MOVE();
    return result(score);
}

int SEARCHER::result(int score) {
    STACK* s = pstack;
    const u32 move = s->current_move;
    // 1. ABDADA: a child busy on another thread waits for the second pass.
    if (search_params.smp_mode != SmpMode::YBW && score == -DEFERRED) {
        s->all_done = false;
        s->score_st[s->current_index - 1] = -DEFERRED;
        return MOVE_LOOP;
    }
    // 2. Subtree size orders a later replay of the list.
    const u64 spent = std::min<u64>(nodes - s->start_nodes, MAX_SUBTREE);
    s->score_st[s->current_index - 1] = int(spent) + SCORE_SEARCHED;
    if (search_params.history_malus && !is_cap_prom(move) && s->quiets_tried < MAX_QUIETS_TRIED)
        s->quiet_st[s->quiets_tried++] = move;
    // 3. The root keeps its own statistics and output.
    if (ply == 0) return root_result(score);
    // 4-5. Best move, then bounds.
    if (score > s->best_score) {
        s->best_score = score;
        s->best_move = move;
    }
    if (score > s->alpha) return beat_alpha(score, move);
    // 6. Idle threads may take over part of the remaining moves.
    return next_move();
}

// The move beat alpha: a new bound and line, or a cutoff.
int SEARCHER::beat_alpha(int score, u32 move) {
    STACK* s = pstack;
    if (score >= s->beta) {
        handle_fail_high();
        return END_OF_MOVES;
    }
    s->alpha = score;
    s->flag = EXACT;
    UPDATE_PV(move);
    return next_move();
}

int SEARCHER::next_move() {
    if (search_params.smp_mode == SmpMode::YBW && plies(pstack->depth) > search_params.smp_depth && parallel_hooks.split(*this))
        return WALK_SWITCH;
    return MOVE_LOOP;
}

int SEARCHER::root_result(int score) {
    STACK* s = pstack;
    const u32 move = s->current_move;
    // 1. Nodes per root move order the next iteration.
    l_lock(lock_smp);
    search_run.root_score_st[s->current_index - 1] += nodes - s->start_nodes;
    l_unlock(lock_smp);
    // 2. A later move that fails low changes nothing.
    if (s->legal_moves > 1 && score <= s->alpha) return next_move();
    // 3. A new best move, or the first one: it is the move to play for now.
    s->best_score = score;
    s->best_move = move;
    if (score >= s->beta) (s + 1)->pv_length = 1;
    UPDATE_PV(move);
    const bool own_root = search_params.smp_mode == SmpMode::YBW || smp.processor_id == 0;
    if (own_root) print_pv(score, score >= s->beta ? BOUND_LOWER : score <= s->alpha ? BOUND_UPPER : BOUND_EXACT);
    const CHESS_CLOCK& clock = search_run.chess_clock;
    if (own_root && !clock.pondering && !clock.infinite) search_run.root_score = score;
    // 4. The first move failed low: stop the iteration and let the clock run longer.
    if (score <= s->alpha) {
        // a root helper starts on another move than the main thread: its
        // first move failing low says nothing about the root
        if (!own_root) return MOVE_LOOP;
        search_run.root_failed_low = 2;
        s->flag = UPPER;
        record_hash(pos.player, pos.hash_key, s->depth, ply, UPPER, s->best_score, s->best_move, s->mate_threat,
                    s->singular);
        return RETURN;
    }
    // 5. As at any node.
    return beat_alpha(score, move);
}

void SEARCHER::handle_fail_high() {
    STACK* s = pstack;
    const u32 move = s->current_move;
    s->flag = LOWER;
    if (!is_cap_prom(move)) update_history(move);
    if (smp.master && ply == stop_ply && search_params.smp_mode == SmpMode::YBW) parallel_hooks.helper_cutoff(*this);
}

// Pulls an entry toward +-HISTORY_MAX by bonus, less the nearer it already is:
// the table stays bounded and recent cutoffs weigh most.
static void history_gravity(std::atomic<int>& h, int bonus) {
    const int v = h.load(std::memory_order_relaxed);
    h.store(v + bonus - v * std::abs(bonus) / HISTORY_MAX, std::memory_order_relaxed);
}

void SEARCHER::update_history(u32 move) {
    STACK* s = pstack;
    const int d = s->depth;
    if (search_params.history_malus) {
        const int p = plies(d);
        const int bonus = std::min(16 * p * p + 32 * p, HISTORY_BONUS_MAX);
        history_gravity(history_tables.history[m_piece(move)][SQ64(m_dest(move))], bonus);
        // the quiet moves before this one failed to cut
        for (int i = 0; i < std::min<int>(s->quiets_tried, MAX_QUIETS_TRIED); i++) {
            const u32 q = s->quiet_st[i];
            if (q != move) history_gravity(history_tables.history[m_piece(q)][SQ64(m_dest(q))], -bonus);
        }
    } else {
        std::atomic<int>& h = history_tables.history[m_piece(move)][SQ64(m_dest(move))];
        const int v = h.load(std::memory_order_relaxed) + d * d;
        h.store(v, std::memory_order_relaxed);
        if (v > 0x7FFFFF) {
            for (auto& row : history_tables.history)
                for (auto& e : row) e.store(int(unsigned(e.load(std::memory_order_relaxed)) >> 1), std::memory_order_relaxed);
        }
    }
    if (move != s->killer[0]) {
        s->killer[1] = s->killer[0];
        s->killer[0] = move;
    }
    if (pos.hply > 0 && d > PLY) {
        const u32 prev = pos.hstack[pos.hply - 1].move;
        if (prev) history_tables.refutation[m_piece(prev)][SQ64(m_dest(prev))].store(move, std::memory_order_relaxed);
    }
}

int SEARCHER::end_of_moves() {
    STACK* s = pstack;
    // 1. No legal move: mate or stalemate.
    if (s->legal_moves == 0) {
        s->best_score = pos.hply_in_check() ? mated_score(ply) : 0;
        s->flag = EXACT;
    }
    // 2. ABDADA: search the moves that were busy elsewhere, unless the node failed high.
    if (search_params.smp_mode != SmpMode::YBW && !s->all_done && !s->second_pass && s->flag != LOWER &&
        plies(s->depth) > search_params.smp_depth) {
        s->second_pass = true;
        s->gen_status = GenStage::REPLAY;
        return MOVE_LOOP;
    }
    return end_store();
}

int SEARCHER::end_store() {
    STACK* s = pstack;
    // a table result the search could not better bounds the node's own score
    if (s->tb_limit && !in_sub_search(s->search_state)) clamp_to_tables();
    // 3. The singular test's scores are against a shifted window: never stored.
    // The flag belongs to the move that was tested; a new best move has not been.
    if (!in_singular_loop(s))
        record_hash(pos.player, pos.hash_key, s->depth, ply, s->flag, s->best_score, s->best_move, s->mate_threat,
                    s->singular && s->best_move == s->hash_move);
    // 4. A sub-search hands its result back to the node.
    return in_sub_search(s->search_state) ? SUB_SEARCH_END : RETURN;
}

int SEARCHER::sub_search_end() {
    STACK* s = pstack;
    if (s->search_state == (SearchState::IID | SearchState::MOVES)) {
        // The shallow search's best move becomes the hash move.
        s->hash_move = s->best_move;
        s->hash_score = s->best_score;
        s->hash_depth = s->depth;
        s->hash_flags = s->flag;
        s->search_state = SearchState::SINGULAR;
        if (s->flag == EXACT || s->flag == UPPER) {
            if (s->flag == EXACT) s->hash_flags = HASH_NEAR_CUT;
            // replay: best move first, the rest by the effort they took
            for (int i = 0; i < s->count; i++)
                if (s->move_st[i] == s->best_move && s->best_move) {
                    s->score_st[i] = SCORE_IID_BEST;
                    break;
                }
            s->gen_status = GenStage::REPLAY_SORTED;
        } else {
            s->hash_flags = HASH_NEAR_CUT;
            if (!pos.hply_in_check() && m_capture(s->best_move)) {
                s->search_state = SearchState::MOVES;
            } else {
                // the moves that took most effort make good killers
                const int n = s->count;
                select_sort(n, 3, [s](int a, int b) { return s->score_st[a] > s->score_st[b]; },
                            [s](int a, int b) {
                                std::swap(s->move_st[a], s->move_st[b]);
                                std::swap(s->score_st[a], s->score_st[b]);
                            });
                if (n > 0) {
                    if (s->move_st[0] == s->best_move) {
                        if (n > 1) s->killer[0] = s->move_st[1];
                        if (n > 2) s->killer[1] = s->move_st[2];
                    } else {
                        s->killer[0] = s->move_st[0];
                        if (n > 1) s->killer[1] = s->move_st[1];
                    }
                }
            }
            s->gen_status = GenStage::START;
        }
    } else {
        // Every other move failed low against the lowered bound.
        if (s->flag == UPPER) s->singular = 1;
        s->search_state = SearchState::MOVES;
        s->gen_status = GenStage::START;
    }
    s->flag = UPPER;
    s->legal_moves = 0;
    s->quiets_tried = 0;
    s->alpha = s->o_alpha;
    s->beta = s->o_beta;
    s->depth = s->o_depth;
    s->best_score = -MATE_SCORE;
    s->best_move = 0;
    s->pv_length = ply;
    return DISPATCH;
}

// The thread loop. With one thread, processor 0 always has its searcher and
// runs it once; the idle part and the hand-overs serve the helper threads.
void search(PROCESSOR* proc) {
    // the state first: whoever hands over work sets the searcher before it
    SEARCHER* sb = proc->state == P_RUNNING ? proc->searcher : nullptr;
    int at;
    if (sb) {
        sb->stop_ply = sb->ply;
        at = NEW_NODE;
    } else {
        at = IDLE;
    }
    for (;;) {
        if (at == IDLE) {
            // told to leave: the main thread takes its finished root back, a helper ends
            if (!parallel_hooks.idle(*proc)) return;
            sb = proc->searcher;
            if (!sb) continue;
            // split-point helpers join the node's move loop; root helpers start the root
            at = search_params.smp_mode != SmpMode::YBW ? NEW_NODE : DISPATCH;
        }
        at = sb->walk(at);
        if (at == WALK_SWITCH) {
            sb = proc->searcher;
            at = MOVE_LOOP;
            continue;
        }
        // The searcher is done: hand its result on.
        if (sb->smp.master) {
            int id = 0;
            while (id < 32 && processors[id] != proc) id++;
            SEARCHER* m = parallel_hooks.helper_done(*sb, id);
            if (m) {
                // a stopped node's result is incomplete: it is not stored
                sb = m;
                at = (search_run.abort_search || m->smp.stop_flag) ? RETURN : END_STORE;
            } else {
                at = IDLE;
            }
        } else if (proc == processors[0]) {
            return;
        } else {
            // a helper finished the root: give it back to the main thread
            l_lock(lock_smp);
            sb->smp.processor_id = 0;
            processors[0]->searcher = sb;
            processors[0]->state = P_LEAVE;
            proc->searcher = nullptr;
            proc->state = P_IDLE;
            l_unlock(lock_smp);
            at = IDLE;
        }
    }
}

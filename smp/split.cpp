// Sharing one search between threads: split points of the young-brothers-
// wait mode, the shared-table modes' helpers at the root, and the
// bookkeeping every mode needs when a helper finishes.
// Lock order: lock_smp, then a master's lock, then its workers' locks.
#include "search/run.h"
#include "smp/split.h"

#include <cstring>
#include <thread>

#include "search/params.h"
#include "search/processor.h"
#include "search/rules.h"
#include "search/smp_stats.h"

// at most this many other threads join one split point, plus its owner
constexpr int MAX_SPLIT_HELPERS = 8;
// picker stages past the quiet moves (losing captures, evasions) are not shared
constexpr GenStage LAST_SHARED_STAGE = GenStage::LOSING;

// A helper's better result becomes the split node's; true when it did.
static bool take_better(STACK* node, const STACK* helper) {
    if (helper->best_score <= node->best_score) return false;
    node->best_score = helper->best_score;
    node->best_move = helper->best_move;
    node->flag = helper->flag;
    node->alpha = helper->alpha;
    node->beta = helper->beta;
    return true;
}

namespace {

// A free slot of processor id becomes a helper copy of sb's node.
void attach_processor(SEARCHER& sb, int id) {
    PROCESSOR* p = processors[id];
    SEARCHER* h = nullptr;
    for (SEARCHER& s : p->searchers)
        if (!s.smp.used) {
            h = &s;
            break;
        }
    if (!h) return;
    h->COPY(&sb);
    h->smp.stop_flag = 0;
    h->smp.used = true;
    h->stop_ply = sb.ply;
    h->pstack->pv_length = sb.ply;
    h->pstack->best_move = 0;
    // a reused slot may still carry the shared-table modes' marks
    h->pstack->all_done = true;
    h->pstack->second_pass = false;
    h->smp.n_workers = 0;
    for (int i = 0; i < PROCESSOR::n_processors; i++) h->smp.workers[i] = nullptr;
    h->nodes = h->qnodes = h->time_check = 0;
    h->smp.splits = h->smp.bad_splits = h->egbb_probes = h->tb_hits = 0;
    h->smp.master = &sb;
    h->smp.processor_id = id;
    p->searcher = h;
    sb.smp.workers[id] = h;
    sb.smp.n_workers++;
}

void stop_workers(SEARCHER& sb) {
    l_lock(sb.smp.lock);
    for (int i = 0; i < PROCESSOR::n_processors; i++) {
        SEARCHER* w = sb.smp.workers[i];
        if (!w) continue;
        if (w->smp.n_workers) stop_workers(*w);
        w->smp.stop_flag = 1;
    }
    l_unlock(sb.smp.lock);
}

// Gives up this helper's slot; the caller holds lock_smp.
void release_slot(SEARCHER& sb) {
    sb.smp.used = false;
    PROCESSOR* p = processors[sb.smp.processor_id];
    if (p->state == P_RUNNING) {
        p->searcher = nullptr;
        p->state = P_IDLE;
    }
}

}  // namespace

bool check_split(SEARCHER& sb) {
    STACK* s = sb.pstack;
    // cheap tests first, without the lock; re-checked under it
    if (PROCESSOR::n_idle_processors == 0 || sb.smp.stop_flag || (sb.smp.master && sb.ply == sb.stop_ply) ||
        s->gen_status > LAST_SHARED_STAGE || !processors[sb.smp.processor_id]->has_block())
        return false;

    l_lock(lock_smp);
    if (rules::plies(s->depth) > search_params.smp_depth && PROCESSOR::n_idle_processors > 0) {
        for (int i = 0; i < PROCESSOR::n_processors && sb.smp.n_workers < MAX_SPLIT_HELPERS; i++)
            if (processors[i]->state == P_IDLE) attach_processor(sb, i);
    }
    if (sb.smp.n_workers == 0) {
        l_unlock(lock_smp);
        return false;
    }
    sb.smp.splits++;
    // the owner helps at its own split point from another slot
    attach_processor(sb, sb.smp.processor_id);
    for (int i = 0; i < PROCESSOR::n_processors; i++)
        if (sb.smp.workers[i] && i != sb.smp.processor_id) processors[i]->state = P_RUNNING;
    l_unlock(lock_smp);
    return true;
}

u32 get_smp_move(SEARCHER& helper) {
    SEARCHER* m = helper.smp.master;
    l_lock(m->smp.lock);
    const u32 move = m->get_move();
    if (!move) {
        l_unlock(m->smp.lock);
        return 0;
    }
    STACK* p = helper.pstack;
    STACK* q = m->pstack;
    p->current_index = q->current_index;
    q->legal_moves++;
    p->count = q->count;
    p->current_move = move;
    p->gen_status = q->gen_status;
    p->legal_moves = q->legal_moves;
    p->move_st[p->current_index - 1] = q->move_st[q->current_index - 1];
    p->score_st[p->current_index - 1] = q->score_st[q->current_index - 1];
    // share the best bound found so far in either direction
    if (!take_better(q, p) && p->best_score < q->best_score) {
        p->best_score = q->best_score;
        p->flag = q->flag;
        p->alpha = q->alpha;
        p->beta = q->beta;
        p->best_move = 0;
    }
    l_unlock(m->smp.lock);
    p->start_nodes = helper.nodes;
    return move;
}

void stop_split(SEARCHER& helper) {
    SEARCHER* m = helper.smp.master;
    l_lock(lock_smp);
    if (!m->smp.stop_flag) {
        stop_workers(*m);
        m->smp.bad_splits++;
        m->smp.stop_flag = 1;
    }
    l_unlock(lock_smp);
}

SEARCHER* update_master(SEARCHER& helper, int proc_id) {
    SEARCHER& h = helper;
    SEARCHER* m = h.smp.master;
    const bool ybw = search_params.smp_mode == SmpMode::YBW;

    l_lock(lock_smp);
    l_lock(m->smp.lock);
    if (ybw) {
        if constexpr (SMP_STATS) smp_stats::helper_done(h, *m);
        // the master is parked: nobody else touches its counters
        m->nodes += h.nodes;
        m->qnodes += h.qnodes;
        m->time_check += h.time_check;
        m->smp.splits += h.smp.splits;
        m->smp.bad_splits += h.smp.bad_splits;
        m->egbb_probes += h.egbb_probes;
        m->tb_hits += h.tb_hits;
    } else {
        m->smp.helper_nodes += h.nodes;
        m->smp.helper_qnodes += h.qnodes;
        m->smp.helper_egbb_probes += h.egbb_probes;
        m->smp.helper_tb_hits += h.tb_hits;
    }

    if (ybw) {
        // back to the split ply; the moves below it are abandoned with the slot
        h.ply = m->ply;
        h.pos.hply = m->pos.hply;
        h.pstack = h.stack + h.ply;
        STACK* p = h.pstack;
        STACK* q = m->pstack;
        take_better(q, p);
        if (p->best_move == q->best_move) {
            if (p->flag == EXACT || (m->ply == 0 && p->flag == LOWER)) {
                for (int i = h.ply; i < p->pv_length; i++) q->pv[i] = p->pv[i];
                q->pv_length = p->pv_length;
            }
            for (int i = 0; i < MAX_PLY; i++) {
                m->stack[i].killer[0] = h.stack[i].killer[0];
                m->stack[i].killer[1] = h.stack[i].killer[1];
            }
        }
    }

    // Take-overs move searchers between processors, so the entry is found by
    // identity: two searchers may have started on the same processor.
    for (int i = 0; i < PROCESSOR::n_processors; i++)
        if (m->smp.workers[i] == &h) {
            m->smp.workers[i] = nullptr;
            break;
        }
    const bool last = ybw && m->smp.n_workers == 1;
    // The slot is free before the count drops: the root search of the
    // shared-table modes reuses the processor as soon as it reads zero.
    if (!last) release_slot(h);
    m->smp.n_workers--;
    l_unlock(m->smp.lock);
    if (!last) {
        l_unlock(lock_smp);
        return nullptr;
    }

    // The last helper carries the master on. A master that was itself told to
    // stop from above keeps that order; a cut-off of its own split does not.
    m->smp.stop_flag = m->smp.master ? m->smp.master->smp.stop_flag.load() : 0;
    processors[proc_id]->searcher = m;
    h.smp.used = false;
    m->smp.processor_id = proc_id;
    l_unlock(lock_smp);
    return m;
}

void start_root_helpers(SEARCHER& root) {
    const STACK& list = root.stack[0];
    for (int i = 1; i < PROCESSOR::n_processors && i < 32; i++) {
        if (!processors[i]) continue;
        attach_processor(root, i);
        SEARCHER* h = processors[i]->searcher;
        if (!h || h->smp.master != &root) continue;
        h->stack[0].count = list.count;
        // With nothing but the table shared, a helper walking the
        // main thread's order only duplicates it: in the shared-table
        // mode each helper starts its root list at another move.
        if (search_params.smp_mode == SmpMode::ABDADA || list.count < 2) {
            std::memcpy(h->stack[0].move_st, list.move_st, sizeof(u32) * list.count);
        } else {
            for (int j = 0; j < list.count; j++) h->stack[0].move_st[j] = list.move_st[(j + i) % list.count];
        }
        processors[i]->state = P_RUNNING;
    }
}

void join_root_helpers(SEARCHER& root) {
    // a bit of its own: a stop ordered meanwhile from the input thread
    // outlives the join
    search_run.abort_search.fetch_or(JOIN_HELPERS);
    while (root.smp.n_workers) std::this_thread::yield();
    // the root's own thread adds what its helpers counted
    root.nodes += root.smp.helper_nodes;
    root.qnodes += root.smp.helper_qnodes;
    root.egbb_probes += root.smp.helper_egbb_probes;
    root.tb_hits += root.smp.helper_tb_hits;
    root.smp.helper_nodes = root.smp.helper_qnodes = 0;
    root.smp.helper_egbb_probes = root.smp.helper_tb_hits = 0;
    search_run.abort_search.fetch_and(~JOIN_HELPERS);
}

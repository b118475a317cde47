// Sharing one search between threads: split points of the young-brothers-
// wait mode, and the bookkeeping every mode needs when a helper finishes.
// Lock order: lock_smp, then a master's lock, then its workers' locks.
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

void SEARCHER::attach_processor(int id) {
    PROCESSOR* p = processors[id];
    SEARCHER* h = nullptr;
    for (SEARCHER& s : p->searchers)
        if (!s.used) {
            h = &s;
            break;
        }
    if (!h) return;
    h->COPY(this);
    h->stop_flag = 0;
    h->used = true;
    h->stop_ply = ply;
    h->pstack->pv_length = ply;
    h->pstack->best_move = 0;
    // a reused slot may still carry the shared-table modes' marks
    h->pstack->all_done = true;
    h->pstack->second_pass = false;
    h->n_workers = 0;
    for (int i = 0; i < PROCESSOR::n_processors; i++) h->workers[i] = nullptr;
    h->nodes = h->qnodes = h->time_check = 0;
    h->splits = h->bad_splits = h->egbb_probes = h->tb_hits = 0;
    h->master = this;
    h->processor_id = id;
    p->searcher = h;
    workers[id] = h;
    n_workers++;
}

void SEARCHER::stop_workers() {
    l_lock(lock);
    for (int i = 0; i < PROCESSOR::n_processors; i++) {
        SEARCHER* w = workers[i];
        if (!w) continue;
        if (w->n_workers) w->stop_workers();
        w->stop_flag = 1;
    }
    l_unlock(lock);
}

bool SEARCHER::check_split() {
    STACK* s = pstack;
    // cheap tests first, without the lock; re-checked under it
    if (PROCESSOR::n_idle_processors == 0 || stop_flag || (master && ply == stop_ply) ||
        s->gen_status > LAST_SHARED_STAGE || !processors[processor_id]->has_block())
        return false;

    l_lock(lock_smp);
    if (rules::plies(s->depth) > search_params.smp_depth && PROCESSOR::n_idle_processors > 0) {
        for (int i = 0; i < PROCESSOR::n_processors && n_workers < MAX_SPLIT_HELPERS; i++)
            if (processors[i]->state == P_IDLE) attach_processor(i);
    }
    if (n_workers == 0) {
        l_unlock(lock_smp);
        return false;
    }
    splits++;
    // the owner helps at its own split point from another slot
    attach_processor(processor_id);
    for (int i = 0; i < PROCESSOR::n_processors; i++)
        if (workers[i] && i != processor_id) processors[i]->state = P_RUNNING;
    l_unlock(lock_smp);
    return true;
}

u32 SEARCHER::get_smp_move() {
    SEARCHER* m = master;
    l_lock(m->lock);
    const u32 move = m->get_move();
    if (!move) {
        l_unlock(m->lock);
        return 0;
    }
    STACK* p = pstack;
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
    l_unlock(m->lock);
    p->start_nodes = nodes;
    return move;
}

void SEARCHER::stop_split() {
    SEARCHER* m = master;
    l_lock(lock_smp);
    if (!m->stop_flag) {
        m->stop_workers();
        m->bad_splits++;
        m->stop_flag = 1;
    }
    l_unlock(lock_smp);
}

SEARCHER* SEARCHER::update_master(int proc_id) {
    SEARCHER* m = master;
    const bool ybw = search_params.smp_mode == SmpMode::YBW;

    l_lock(lock_smp);
    l_lock(m->lock);
    if (ybw) {
        if constexpr (SMP_STATS) smp_stats::helper_done(*this, *m);
        // the master is parked: nobody else touches its counters
        m->nodes += nodes;
        m->qnodes += qnodes;
        m->time_check += time_check;
        m->splits += splits;
        m->bad_splits += bad_splits;
        m->egbb_probes += egbb_probes;
        m->tb_hits += tb_hits;
    } else {
        m->helper_nodes += nodes;
        m->helper_qnodes += qnodes;
        m->helper_egbb_probes += egbb_probes;
        m->helper_tb_hits += tb_hits;
    }

    if (ybw) {
        // back to the split ply; the moves below it are abandoned with the slot
        ply = m->ply;
        hply = m->hply;
        pstack = stack + ply;
        STACK* p = pstack;
        STACK* q = m->pstack;
        take_better(q, p);
        if (p->best_move == q->best_move) {
            if (p->flag == EXACT || (m->ply == 0 && p->flag == LOWER)) {
                for (int i = ply; i < p->pv_length; i++) q->pv[i] = p->pv[i];
                q->pv_length = p->pv_length;
            }
            for (int i = 0; i < MAX_PLY; i++) {
                m->stack[i].killer[0] = stack[i].killer[0];
                m->stack[i].killer[1] = stack[i].killer[1];
            }
        }
    }

    // Take-overs move searchers between processors, so the entry is found by
    // identity: two searchers may have started on the same processor.
    for (int i = 0; i < PROCESSOR::n_processors; i++)
        if (m->workers[i] == this) {
            m->workers[i] = nullptr;
            break;
        }
    const bool last = ybw && m->n_workers == 1;
    // The slot is free before the count drops: the root search of the
    // shared-table modes reuses the processor as soon as it reads zero.
    if (!last) release_slot();
    m->n_workers--;
    l_unlock(m->lock);
    if (!last) {
        l_unlock(lock_smp);
        return nullptr;
    }

    // The last helper carries the master on. A master that was itself told to
    // stop from above keeps that order; a cut-off of its own split does not.
    m->stop_flag = m->master ? m->master->stop_flag.load() : 0;
    processors[proc_id]->searcher = m;
    used = false;
    m->processor_id = proc_id;
    l_unlock(lock_smp);
    return m;
}

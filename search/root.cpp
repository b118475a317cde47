// The root search, in named steps: the root move list and its order, the
// answers that need no search (no move, one move, a book move), iterative
// deepening, the aspiration window of each iteration, the reported line and
// the search summary.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output.h"
#include "search/clock.h"
#include "search/hooks.h"
#include "search/parallel.h"
#include "search/params.h"
#include "eval/bitbase.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/rules.h"
#include "search/run.h"
#include "search/smp_stats.h"
#include "search/sort.h"
#include "search/syzygy.h"

using namespace rules;

namespace {

constexpr int BOOK_WINDOW = 6;          // half-moves without a book move before the book is left
constexpr int EGBB_LOSS_LIMIT = -1000;  // root moves worse than this against the bitbase score are dropped
constexpr int EGBB_ROOT_PROBE_DEPTH = 1;
constexpr double NEW_ITERATION_SHARE = 0.75;
constexpr int FAIL_LOW_SCORE_DROP = 49;
constexpr int FIRST_DELTA = 15;         // the first widening after a failed window
constexpr int EASY_TIME_SHARE = 4;      // an easy move takes a quarter of the time

inline int king_square(const SEARCHER& sb, int col) { return sb.pos.plist[COMBINE(col, king)]->sq; }

// The side that just moved left its king attacked.
inline bool mover_in_check(const SEARCHER& sb) { return sb.pos.attacks(sb.pos.player, king_square(sb, sb.pos.opponent)) != 0; }

void set_helper_states(int state) {
    for (int i = 1; i < PROCESSOR::n_processors && i < 32; i++)
        if (processors[i]) processors[i]->state = state;
}

// A line made on the board move by move, at most to the end of the ply
// stack, and taken back when the walk ends.
class LINE_WALK {
public:
    explicit LINE_WALK(SEARCHER& sb) : sb_(sb) {}
    LINE_WALK(const LINE_WALK&) = delete;
    LINE_WALK& operator=(const LINE_WALK&) = delete;
    ~LINE_WALK() {
        while (made_--) sb_.POP_MOVE();
    }
    bool room() const { return sb_.ply < MAX_PLY - 1; }
    void make(u32 move) {
        sb_.PUSH_MOVE(move);
        made_++;
    }
    void take_back() {
        sb_.POP_MOVE();
        made_--;
    }
    // each move of a line while there is room, f(move) before it is made;
    // returns how many were made
    template <class F>
    int follow(const u32* moves, int n, F f) {
        int i = 0;
        for (; i < n && room(); i++) {
            f(moves[i]);
            make(moves[i]);
        }
        return i;
    }

private:
    SEARCHER& sb_;
    int made_ = 0;
};

// The root move list is stack[0]'s moves and scores plus the nodes each
// move took (search_run.root_score_st), index by index; every reordering
// moves all three together.
struct ROOT_LIST {
    STACK* root;
    int count() const { return root->count; }
    u32 move(int i) const { return root->move_st[i]; }
    void swap(int i, int j) const {
        std::swap(root->move_st[i], root->move_st[j]);
        std::swap(root->score_st[i], root->score_st[j]);
        std::swap(search_run.root_score_st[i], search_run.root_score_st[j]);
    }
    void keep(int at, u32 move, int score) const {
        root->move_st[at] = move;
        root->score_st[at] = score;
        search_run.root_score_st[at] = 0;
    }
    // highest score first
    void order_by_score() const {
        select_sort(count(), count(), [this](int a, int b) { return root->score_st[a] > root->score_st[b]; },
                    [this](int a, int b) { swap(a, b); });
    }
    // The moves from `first` on by the nodes they took. The pairwise
    // exchanges leave equal counts in an order of their own, and the next
    // iteration searches them in that order: it is kept.
    void order_by_effort(int first) const {
        const u64* nodes = search_run.root_score_st;
        for (int i = first; i < count(); i++)
            for (int j = i + 1; j < count(); j++)
                if (nodes[i] < nodes[j]) swap(i, j);
    }
    // the move of the line first, the others by the nodes they took
    void order_by_effort_after(u32 best_move) const {
        int best = -1;
        for (int i = 0; i < count(); i++)
            if (move(i) == best_move) best = i;
        u64* nodes = search_run.root_score_st;
        u64 best_nodes = 0;
        if (best >= 0) {
            best_nodes = nodes[best];
            nodes[best] = ~u64(0);
        }
        order_by_effort(0);
        if (best >= 0) nodes[0] = best_nodes;
    }

    // MultiPV: the first k moves (the lines found) leave the list for a
    // search of the others, and come back in front of them after it.
    struct HELD {
        u32 moves[MAX_MOVES];
        u64 nodes[MAX_MOVES];
        int k;
    };
    void set_aside(HELD& h, int k) const {
        u32* moves = root->move_st;
        u64* nodes = search_run.root_score_st;
        h.k = k;
        std::copy(moves, moves + k, h.moves);
        std::copy(nodes, nodes + k, h.nodes);
        std::copy(moves + k, moves + root->count, moves);
        std::copy(nodes + k, nodes + root->count, nodes);
        root->count -= k;
    }
    void bring_back(const HELD& h) const {
        u32* moves = root->move_st;
        u64* nodes = search_run.root_score_st;
        const int k = h.k;
        root->count += k;
        std::copy_backward(moves, moves + root->count - k, moves + root->count);
        std::copy_backward(nodes, nodes + root->count - k, nodes + root->count);
        std::copy(h.moves, h.moves + k, moves);
        std::copy(h.nodes, h.nodes + k, nodes);
    }
    // move m goes to place k, the ones from k on keep their order
    void bring_to(u32 m, int k) const {
        u32* moves = root->move_st;
        u64* nodes = search_run.root_score_st;
        const int at = int(std::find(moves + k, moves + root->count, m) - moves);
        if (at < root->count) {
            std::rotate(moves + k, moves + at, moves + at + 1);
            std::rotate(nodes + k, nodes + at, nodes + at + 1);
        }
    }
    // the first n moves in the order of `order` (a permutation of 0..n-1)
    void permute_front(const int* order, int n) const {
        u32 moves[MAX_MOVES];
        u64 nodes[MAX_MOVES];
        for (int k = 0; k < n; k++) {
            moves[k] = root->move_st[order[k]];
            nodes[k] = search_run.root_score_st[order[k]];
        }
        std::copy(moves, moves + n, root->move_st);
        std::copy(nodes, nodes + n, search_run.root_score_st);
    }
};

// One MultiPV line of the iteration under way (main thread only).
struct ROOT_LINE {
    u32 pv[MAX_PLY];
    int length;
    int score;
};
ROOT_LINE lines_found[MAX_MOVES];
// the lines of the last iteration that completed them all, best first
ROOT_LINE lines_done[MAX_MOVES];
int lines_done_count = 0;
// while set, the lines are reported together at the end of the iteration
bool collecting_lines = false;

// The aspiration window: full at first, narrow around the last score once
// the scores settle, widened on the failing side until the score fits.
struct WINDOW {
    int alpha = -MATE_SCORE;
    int beta = MATE_SCORE;
    int delta = FIRST_DELTA;
    // The window after an iteration that scored s; true when that iteration
    // failed and must be searched again.
    bool next(int s, bool narrow) {
        if (!narrow || std::abs(s) > ASPIRATION_OFF) {
            alpha = -MATE_SCORE;
            beta = MATE_SCORE;
            return false;
        }
        if (s <= alpha) {
            delta = widen_delta(delta);
            alpha = std::max<int>(-MATE_SCORE, s - delta);
            return true;
        }
        if (s >= beta) {
            delta = widen_delta(delta);
            beta = std::min<int>(MATE_SCORE, s + delta);
            return true;
        }
        alpha = s - ASPIRATION_START;
        beta = s + ASPIRATION_START;
        delta = ASPIRATION_START;
        return false;
    }
};

// A move far ahead of the rest after the first ordering: it takes less time
// while it stays best and keeps most of its lead.
struct EASY_MOVE {
    bool on = false;
    u32 move = 0;
    int score = 0;
};

// One search of the root, from the list to the move to play.
class ROOT_SEARCH {
public:
    explicit ROOT_SEARCH(SEARCHER& sb) : sb_(sb), root_(sb.stack), list_{sb.stack} {}
    u32 run();

private:
    void reset();
    void make_list(int egbb_root);
    bool answer_without_search(u32& move);
    void order_by_qsearch();
    void iterate();
    void search_root();
    int search_lines();
    bool search_iteration();
    void hint_line();
    void pick_for_level();
    void summary();

    SEARCHER& sb_;
    STACK* root_;
    ROOT_LIST list_;
    WINDOW window_;
    EASY_MOVE easy_;
    bool timed_ = false;
    bool tb_root_ = false;      // Syzygy ranked the root moves
    bool egbb_ranks_ = false;   // the bitbases did
    int lines_ = 1;   // MultiPV: this many best root moves get exact scores each iteration
};

u32 ROOT_SEARCH::run() {
    reset();
    // the bitbase score of the root, when it has one; Syzygy ranks the
    // roots it holds, and then the bitbases leave the root moves alone
    int egbb_root = 0;
    if (search_run.in_egbb && !probe_bitbases(sb_.pos, egbb_root)) search_run.in_egbb = 0;
    tb_root_ = sb_.syzygy_rank_root();
    egbb_ranks_ = search_run.in_egbb && !tb_root_;
    make_list(egbb_root);
    u32 move;
    if (answer_without_search(move)) return move;

    // time budget; helpers spin so they can join at once
    if (!search_run.chess_clock.infinite) search_run.chess_clock.set_stime(sb_.pos.hply);
    if constexpr (SMP_STATS) smp_stats::search_started();
    set_helper_states(P_IDLE);
    search_run.probe_depth = 0;

    if (!egbb_ranks_) order_by_qsearch();
    timed_ = !search_run.chess_clock.infinite && search_run.chess_clock.is_timed();
    if (root_->score_st[0] > root_->score_st[1] + EASY_MARGIN && timed_) {
        easy_ = {true, root_->move_st[0], root_->score_st[0] - EASY_SCORE_DROP};
        search_run.chess_clock.search_time /= EASY_TIME_SHARE;
    }

    iterate();
    if (search_run.level.elo) pick_for_level();
    summary();
    if constexpr (SMP_STATS) smp_stats::report(sb_.nodes);

    // helpers sleep until the next search
    set_helper_states(P_SLEEPING);
    sb_.first_search = 0;
    return root_->pv[0];
}

// The counters and the ordering tables of the last search.
void ROOT_SEARCH::reset() {
    SEARCHER& s = sb_;
    s.ply = 0;
    s.pstack = s.stack;
    s.nodes = s.qnodes = s.time_check = 0;
    s.smp.splits = s.smp.bad_splits = s.egbb_probes = s.tb_hits = 0;
    s.sel_depth = 0;
    s.smp.stop_flag = 0;
    search_run.abort_search = 0;
    search_run.search_depth = 1;
    s.poll_nodes = 5000;
    search_run.start_time = get_time();
    PROCESSOR::age = s.pos.hply & 15;
    search_run.in_egbb = egbb_is_loaded && s.pos.all_man_c <= 5;
    pre_calculate();
    history_tables.reset_ordering();
    for (STACK& e : s.stack) e.killer[0] = e.killer[1] = 0;
    lines_done_count = 0;
}

// The legal root moves (those asked for, when the front end names some) in
// generation order, without those Syzygy drops. When the bitbases rank the
// root, the moves that lose what the root holds are dropped, the rest ordered
// by their bitbase score; when the root is not won the best of them is played.
void ROOT_SEARCH::make_list(int egbb_root) {
    SEARCHER& s = sb_;
    root_->count = 0;
    s.gen_all();
    int kept = 0;
    for (int i = 0; i < root_->count; i++) {
        const u32 move = root_->move_st[i];
        const u32* allowed = search_run.search_moves;
        const int n_allowed = search_run.search_moves_count;
        if (n_allowed > 0 && std::find(allowed, allowed + n_allowed, move) == allowed + n_allowed) continue;
        s.PUSH_MOVE(move);
        if (mover_in_check(s)) {
            s.POP_MOVE();
            continue;
        }
        int score = 0;
        bool keep = !tb_root_ || s.syzygy_keeps(move);
        if (egbb_ranks_ && keep) {
            int r;
            if (probe_bitbases(s.pos, r)) {
                score = -r;
                keep = score - egbb_root >= EGBB_LOSS_LIMIT;
            } else {
                search_run.in_egbb = 0;
                egbb_ranks_ = false;
            }
        }
        s.POP_MOVE();
        if (!keep) continue;
        list_.keep(kept++, move, score);
    }
    root_->count = kept;

    if (egbb_ranks_) {
        list_.order_by_score();
        if (root_->count > 0 && root_->score_st[0] <= 0) root_->count = 1;
    }
}

// No move, one move (outside analysis) or a book move: nothing to search.
bool ROOT_SEARCH::answer_without_search(u32& move) {
    SEARCHER& s = sb_;
    move = 0;
    if (root_->count == 0) {
        search_run.reporter->no_moves();
        return true;
    }
    // analysis searches even a forced move
    if (root_->count == 1 && !s.analysis_mode) move = root_->move_st[0];
    else if (search_hooks.book_move && s.pos.hply <= s.last_book_move + BOOK_WINDOW) {
        move = search_hooks.book_move(s);
        if (move) s.last_book_move = s.pos.hply;
    }
    if (!move) return false;
    root_->pv[0] = move;
    root_->pv_length = 1;
    s.print_pv(0);
    return true;
}

// The first order: the quiescence score after each move.
void ROOT_SEARCH::order_by_qsearch() {
    SEARCHER& s = sb_;
    for (int i = 0; i < root_->count; i++) {
        s.PUSH_MOVE(root_->move_st[i]);
        STACK* c = s.pstack;
        c->alpha = -MATE_SCORE;
        c->beta = MATE_SCORE;
        c->depth = 0;
        c->qcheck_depth = QCHECK;
        s.qsearch();
        s.POP_MOVE();
        root_->score_st[i] = -c->best_score;
    }
    list_.order_by_score();
}

// Iterative deepening: one iteration per depth, a failed window searches the
// same depth again; stops at the depth limit, on the clock or by command.
void ROOT_SEARCH::iterate() {
    SEARCHER& s = sb_;
    root_->pv[0] = root_->move_st[0];
    root_->pv_length = 1;
    search_run.root_failed_low = 0;
    root_->node_type = NodeType::PV;
    root_->search_state = SearchState::MOVES;
    root_->extension = 0;
    root_->reduction = 0;
    int prev_root_score = 0;
    lines_ = std::clamp(search_run.multi_pv, 1, root_->count);

    for (;;) {
        search_run.search_depth++;
        if (!search_iteration()) break;

        const int score = root_->best_score;
        // a recovered fail low counts down; a mild one counts twice
        if (search_run.root_failed_low && score > window_.alpha) {
            search_run.root_failed_low--;
            if (search_run.root_failed_low && prev_root_score - search_run.root_score <= FAIL_LOW_SCORE_DROP)
                search_run.root_failed_low--;
        }
        hint_line();
        // MultiPV: the lines found stay first, best first
        if (lines_ > 1) list_.order_by_effort(lines_);
        else list_.order_by_effort_after(root_->pv[0]);

        // not enough time left for another iteration
        if (!search_run.root_failed_low && timed_ &&
            get_time() - search_run.start_time >= NEW_ITERATION_SHARE * search_run.chess_clock.search_time) {
            search_run.abort_search = 1;
            break;
        }
        // the easy move lost its lead: full time again
        if (easy_.on && (root_->pv[0] != easy_.move || score < easy_.score)) {
            search_run.chess_clock.search_time *= EASY_TIME_SHARE;
            easy_.on = false;
        }
        // MultiPV lines need full windows
        if (window_.next(score, lines_ == 1 && !search_run.in_egbb && search_run.search_depth > 3))
            search_run.search_depth--;

        s.check_quit();
        prev_root_score = search_run.root_score;
        if (search_run.chess_clock.max_sd <= search_run.search_depth) break;
        // time ran out or a command stopped the search while polling
        if (search_run.abort_search) break;
    }
}

// One search of the root at search_depth in the current window; false when
// it was stopped.
bool ROOT_SEARCH::search_iteration() {
    // Below a bitbase root every node is probed: left to the horizon, the
    // reductions and pruning judged inner nodes by the static score, far
    // below the exact bitbase scores, and wins drifted into fifty-move draws.
    search_run.probe_depth = search_run.in_egbb ? EGBB_ROOT_PROBE_DEPTH : (2 * search_run.search_depth) / 3;
    root_->depth = PLY * search_run.search_depth;
    root_->alpha = window_.alpha;
    root_->beta = window_.beta;

    // an iteration stopped before its first root move returns has reset
    // the root's line without writing one: the last full line stays
    const int last_pv_length = root_->pv_length;
    if (lines_ == 1) search_root();
    else if (search_lines() > 0 && !search_run.chess_clock.pondering && !search_run.chess_clock.infinite)
        search_run.root_score = root_->best_score;
    if (search_run.abort_search) {
        if (root_->pv_length == 0) root_->pv_length = last_pv_length;
        return false;
    }
    return true;
}

// The root list as it stands searched once, helpers included.
void ROOT_SEARCH::search_root() {
    SEARCHER& s = sb_;
    // shared-table modes: every helper searches the same iteration
    if (search_params.smp_mode != SmpMode::YBW) parallel_hooks.start_root_helpers(s);
    assert(processors[0]->searcher == &s && processors[0]->state == P_RUNNING);
    ::search(processors[0]);
    // shared-table modes: the helpers stop and report before anything
    // else reads the root, also when the search was stopped
    if (search_params.smp_mode != SmpMode::YBW) parallel_hooks.join_root_helpers(s);
}

// MultiPV: the best lines_ root moves, each searched with a full window on
// the list without the moves found before it. The moves found stand first in
// the list, best first; the root's line is the best one. Returns the number
// of lines the iteration completed (all of them unless it was stopped).
int ROOT_SEARCH::search_lines() {
    SEARCHER& s = sb_;
    int done = 0;
    collecting_lines = true;
    for (int k = 0; k < lines_; k++) {
        static ROOT_LIST::HELD held;
        list_.set_aside(held, k);
        root_->alpha = -MATE_SCORE;
        root_->beta = MATE_SCORE;
        search_root();
        list_.bring_back(held);
        if (search_run.abort_search) break;

        ROOT_LINE& line = lines_found[k];
        line.length = root_->pv_length;
        std::copy(root_->pv, root_->pv + root_->pv_length, line.pv);
        line.score = root_->best_score;
        list_.bring_to(root_->pv[0], k);
        done++;
    }
    collecting_lines = false;
    if (done == 0) return 0;
    // a later search may score above an earlier one: best first
    int order[MAX_MOVES];
    for (int k = 0; k < done; k++) order[k] = k;
    std::stable_sort(order, order + done, [](int a, int b) { return lines_found[a].score > lines_found[b].score; });
    static ROOT_LINE sorted[MAX_MOVES];
    for (int k = 0; k < done; k++) sorted[k] = lines_found[order[k]];
    std::copy(sorted, sorted + done, lines_found);
    list_.permute_front(order, done);
    // a stopped iteration reports nothing: its lines are not all there
    if (done == lines_) {
        std::copy(lines_found, lines_found + done, lines_done);
        lines_done_count = done;
        const int shown = search_run.shown_lines ? std::min(done, search_run.shown_lines) : done;
        for (int k = 0; k < shown; k++) {
            const ROOT_LINE& line = lines_found[k];
            std::copy(line.pv, line.pv + line.length, root_->pv);
            root_->pv_length = line.length;
            s.print_pv(line.score, BOUND_EXACT, k + 1);
        }
    }
    const ROOT_LINE& best = lines_found[0];
    std::copy(best.pv, best.pv + best.length, root_->pv);
    root_->pv_length = best.length;
    root_->best_score = best.score;
    return done;
}

// The line goes into the table so that the next iteration finds it first.
void ROOT_SEARCH::hint_line() {
    SEARCHER& s = sb_;
    LINE_WALK walk(s);
    walk.follow(root_->pv, root_->pv_length,
                [&s](u32 move) { s.record_hash(s.pos.player, s.pos.hash_key, 0, 0, HASH_FOUND, 0, move, 0, 0); });
}

// A playing level may play another of the last complete lines than the best.
void ROOT_SEARCH::pick_for_level() {
    if (lines_done_count < 2) return;
    int scores[MAX_MOVES];
    for (int k = 0; k < lines_done_count; k++) scores[k] = lines_done[k].score;
    const PLAY_LEVEL& level = search_run.level;
    const int k = level_pick(scores, lines_done_count, level.elo, level_mix(level.seed ^ sb_.pos.hash_key));
    if (k == 0) return;
    const ROOT_LINE& line = lines_done[k];
    std::copy(line.pv, line.pv + line.length, root_->pv);
    root_->pv_length = line.length;
}

void ROOT_SEARCH::summary() {
    const SEARCHER& s = sb_;
    SEARCH_SUMMARY sum;
    sum.nodes = s.nodes;
    sum.qnodes = s.qnodes;
    sum.time_ms = std::max(get_time() - search_run.start_time, 1);
    sum.splits = s.smp.splits;
    sum.bad_splits = s.smp.bad_splits;
    sum.egbb_probes = s.egbb_probes;
    sum.tb_hits = s.tb_hits;
    search_run.reporter->finished(sum);
}

}  // namespace

// The line of the root, continued from the transposition table, to the reporter.
void SEARCHER::print_pv(int score, int bound, int multipv) {
    if (pv_print_style == 1) return;
    // several lines are reported together once each has its exact score
    if (multipv == 0 && collecting_lines) return;
    const STACK* root = stack;
    u32 tail[MAX_PLY];
    int tail_length = 0;
    int length;
    {
        // the root line, made on the board so the table can continue it
        LINE_WALK walk(*this);
        length = walk.follow(root->pv, root->pv_length, [](u32) {});
        while (walk.room() && pos.hply < MAX_HSTACK - 1) {
            int sc, mt = 0, sg = 0, hd;
            u32 move = 0;
            if (probe_hash(pos.player, pos.hash_key, 0, 0, sc, move, -MATE_SCORE, MATE_SCORE, mt, sg, hd, false) == HASH_MISS)
                break;
            if (!move || !pos.is_legal_fast(move) || pos.draw()) break;
            walk.make(move);
            // a table move from a colliding key may leave the king in check; it ends the line
            if (mover_in_check(*this)) {
                walk.take_back();
                break;
            }
            tail[tail_length++] = move;
        }
    }

    PV_REPORT r;
    r.depth = search_run.search_depth;
    r.sel_depth = std::max(sel_depth, search_run.search_depth);
    r.multipv = multipv ? multipv : 1;
    r.score = score;
    r.bound = bound;
    r.time_ms = get_time() - search_run.start_time;
    r.nodes = nodes;
    r.tb_hits = egbb_probes + tb_hits;
    r.failed_low = search_run.root_failed_low;
    r.moves = root->pv;
    r.length = length;
    r.tail = tail;
    r.tail_length = tail_length;
    search_run.last_bound = bound;
    search_run.reporter->line(r);
}

u32 SEARCHER::find_best(const SEARCH_REPORTER& reporter) {
    search_run.reporter = &reporter;
    return ROOT_SEARCH(*this).run();
}

// The root search: the legal root moves, the answers that need no search
// (no move, one move, a book move), iterative deepening with aspiration
// windows, the thinking line and the search summary.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/output.h"
#include "search/hooks.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/rules.h"
#include "search/smp_stats.h"
#include "search/syzygy.h"

using namespace rules;

u64 SEARCHER::root_score_st[MAX_MOVES];

namespace {

constexpr int BOOK_WINDOW = 6;          // half-moves without a book move before the book is left
constexpr int EGBB_LOSS_LIMIT = -1000;  // root moves worse than this against the bitbase score are dropped
constexpr int EGBB_ROOT_PROBE_DEPTH = 1;
constexpr double NEW_ITERATION_SHARE = 0.75;
constexpr int FAIL_LOW_SCORE_DROP = 49;

inline int king_square(const SEARCHER& sb, int col) { return sb.plist[COMBINE(col, king)]->sq; }

// The side that just moved left its king attacked.
inline bool mover_in_check(const SEARCHER& sb) { return sb.attacks(sb.player, king_square(sb, sb.opponent)) != 0; }

// Selection sort, highest score first; a later entry wins only when strictly greater.
void sort_root(STACK* root) {
    for (int i = 0; i < root->count; i++) {
        int best = i;
        for (int j = i + 1; j < root->count; j++)
            if (root->score_st[j] > root->score_st[best]) best = j;
        if (best != i) {
            std::swap(root->move_st[i], root->move_st[best]);
            std::swap(root->score_st[i], root->score_st[best]);
            std::swap(SEARCHER::root_score_st[i], SEARCHER::root_score_st[best]);
        }
    }
}

void set_helper_states(int state) {
    for (int i = 1; i < PROCESSOR::n_processors && i < 32; i++)
        if (processors[i]) processors[i]->state = state;
}

// One MultiPV line of the iteration under way (main thread only).
struct ROOT_LINE {
    u32 pv[MAX_PLY];
    int length;
    int score;
};
ROOT_LINE lines_found[MAX_MOVES];
bool collecting_lines = false;

// The root list as it stands searched once, helpers included.
void search_root(SEARCHER& sb) {
    STACK* root = sb.stack;
    // shared-table modes: every helper searches the same iteration
    if (search_params.use_abdada) {
        for (int i = 1; i < PROCESSOR::n_processors && i < 32; i++) {
            if (!processors[i]) continue;
            sb.attach_processor(i);
            SEARCHER* h = processors[i]->searcher;
            if (!h || h->master != &sb) continue;
            h->stack[0].count = root->count;
            // With nothing but the table shared, a helper walking the
            // main thread's order only duplicates it: in the shared-table
            // mode each helper starts its root list at another move.
            if (search_params.use_abdada == 1 || root->count < 2) {
                memcpy(h->stack[0].move_st, root->move_st, sizeof(u32) * root->count);
            } else {
                for (int j = 0; j < root->count; j++)
                    h->stack[0].move_st[j] = root->move_st[(j + i) % root->count];
            }
            processors[i]->state = P_RUNNING;
        }
    }

    assert(processors[0]->searcher == &sb && processors[0]->state == P_RUNNING);
    ::search(processors[0]);
    // shared-table modes: the helpers stop and report before anything
    // else reads the root, also when the search was stopped
    if (search_params.use_abdada) {
        const int stopped = SEARCHER::abort_search;
        SEARCHER::abort_search = 1;
        while (sb.n_workers) std::this_thread::yield();
        sb.add_helper_counts();
        SEARCHER::abort_search = stopped;
    }
}

// MultiPV: the best `lines` root moves, each searched with a full window on
// the list without the moves found before it. The moves found stand first in
// the list, best first; the root's line is the best one. Returns the number
// of lines the iteration completed (all of them unless it was stopped).
int search_lines(SEARCHER& sb, int lines) {
    STACK* root = sb.stack;
    u32* moves = root->move_st;
    u64* effort = SEARCHER::root_score_st;
    int done = 0;
    collecting_lines = true;
    for (int k = 0; k < lines; k++) {
        // the k moves already found leave the list for this search
        u32 held[MAX_MOVES];
        u64 held_effort[MAX_MOVES];
        std::copy(moves, moves + k, held);
        std::copy(effort, effort + k, held_effort);
        std::copy(moves + k, moves + root->count, moves);
        std::copy(effort + k, effort + root->count, effort);
        root->count -= k;
        root->alpha = -MATE_SCORE;
        root->beta = MATE_SCORE;
        search_root(sb);
        root->count += k;
        std::copy_backward(moves, moves + root->count - k, moves + root->count);
        std::copy_backward(effort, effort + root->count - k, effort + root->count);
        std::copy(held, held + k, moves);
        std::copy(held_effort, held_effort + k, effort);
        if (SEARCHER::abort_search) break;

        ROOT_LINE& line = lines_found[k];
        line.length = root->pv_length;
        std::copy(root->pv, root->pv + root->pv_length, line.pv);
        line.score = root->best_score;
        // the move found goes to place k, the others keep their order
        const int at = int(std::find(moves + k, moves + root->count, root->pv[0]) - moves);
        if (at < root->count) {
            std::rotate(moves + k, moves + at, moves + at + 1);
            std::rotate(effort + k, effort + at, effort + at + 1);
        }
        done++;
    }
    collecting_lines = false;
    if (done == 0) return 0;
    // a later search may score above an earlier one: best first
    int order[MAX_MOVES];
    for (int k = 0; k < done; k++) order[k] = k;
    std::stable_sort(order, order + done,
                     [](int a, int b) { return lines_found[a].score > lines_found[b].score; });
    ROOT_LINE sorted[MAX_MOVES];
    u32 sorted_moves[MAX_MOVES];
    u64 sorted_effort[MAX_MOVES];
    for (int k = 0; k < done; k++) {
        sorted[k] = lines_found[order[k]];
        sorted_moves[k] = moves[order[k]];
        sorted_effort[k] = effort[order[k]];
    }
    for (int k = 0; k < done; k++) {
        lines_found[k] = sorted[k];
        moves[k] = sorted_moves[k];
        effort[k] = sorted_effort[k];
    }
    // a stopped iteration reports nothing: its lines are not all there
    if (done == lines) {
        for (int k = 0; k < done; k++) {
            const ROOT_LINE& line = lines_found[k];
            std::copy(line.pv, line.pv + line.length, root->pv);
            root->pv_length = line.length;
            sb.print_pv(line.score, BOUND_EXACT, k + 1);
        }
    }
    const ROOT_LINE& best = lines_found[0];
    std::copy(best.pv, best.pv + best.length, root->pv);
    root->pv_length = best.length;
    root->best_score = best.score;
    return done;
}

}  // namespace

void SEARCHER::print_pv(int score, int bound, int multipv) {
    if (pv_print_style == 1) return;
    // several lines are reported together once each has its exact score
    if (multipv == 0 && collecting_lines) return;
    // the root line, made on the board so the table can continue it
    const STACK* root = stack;
    int made = 0;
    for (int i = 0; i < root->pv_length && ply < MAX_PLY - 1; i++) {
        PUSH_MOVE(root->pv[i]);
        made++;
    }
    const int length = made;
    // continuation from the transposition table
    u32 tail[MAX_PLY];
    int tail_length = 0;
    while (ply < MAX_PLY - 1 && hply < MAX_HSTACK - 1) {
        int sc, mt = 0, sg = 0, hd;
        u32 move = 0;
        if (probe_hash(player, hash_key, 0, 0, sc, move, -MATE_SCORE, MATE_SCORE, mt, sg, hd, false) == HASH_MISS)
            break;
        if (!move || !is_legal_fast(move) || draw()) break;
        PUSH_MOVE(move);
        // a table move from a colliding key may leave the king in check; it ends the line
        if (mover_in_check(*this)) {
            POP_MOVE();
            break;
        }
        made++;
        tail[tail_length++] = move;
    }
    while (made--) POP_MOVE();

    PV_REPORT r;
    r.depth = search_depth;
    r.sel_depth = std::max(sel_depth, search_depth);
    r.multipv = multipv ? multipv : 1;
    r.score = score;
    r.bound = bound;
    r.time_ms = get_time() - start_time;
    r.nodes = nodes;
    r.tb_hits = egbb_probes + tb_hits;
    r.failed_low = root_failed_low;
    r.moves = root->pv;
    r.length = length;
    r.tail = tail;
    r.tail_length = tail_length;
    search_reporter->line(r);
}

u32 SEARCHER::find_best() {
    STACK* root = stack;
    // 1. Reset the counters and the ordering tables of the last search.
    ply = 0;
    pstack = stack;
    nodes = qnodes = time_check = 0;
    splits = bad_splits = egbb_probes = tb_hits = 0;
    sel_depth = 0;
    stop_flag = 0;
    abort_search = 0;
    search_depth = 1;
    poll_nodes = 5000;
    start_time = get_time();
    PROCESSOR::age = hply & 15;
    in_egbb = egbb_is_loaded && all_man_c <= 5;
    pre_calculate();
    clear_history();
    for (STACK& e : stack) e.killer[0] = e.killer[1] = 0;

    // 2. The bitbase score of the root, when it has one. Syzygy ranks the
    // roots it holds, and then the bitbases leave the root moves alone.
    int egbb_root = 0;
    if (in_egbb && !probe_bitbases(egbb_root)) in_egbb = 0;
    const bool tb_root = syzygy_rank_root();
    bool egbb_ranks = in_egbb && !tb_root;

    // 3. The legal root moves, in generation order.
    root->count = 0;
    gen_all();
    int kept = 0;
    for (int i = 0; i < root->count; i++) {
        const u32 move = root->move_st[i];
        if (search_moves_count > 0 && std::find(search_moves, search_moves + search_moves_count, move) ==
                                          search_moves + search_moves_count)
            continue;
        PUSH_MOVE(move);
        if (mover_in_check(*this)) {
            POP_MOVE();
            continue;
        }
        int score = 0;
        bool keep = !tb_root || syzygy_keeps(move);
        if (egbb_ranks && keep) {
            int r;
            if (probe_bitbases(r)) {
                score = -r;
                keep = score - egbb_root >= EGBB_LOSS_LIMIT;
            } else {
                in_egbb = 0;
                egbb_ranks = false;
            }
        }
        POP_MOVE();
        if (!keep) continue;
        root->move_st[kept] = move;
        root->score_st[kept] = score;
        root_score_st[kept] = 0;
        kept++;
    }
    root->count = kept;

    // 4. In a bitbase position that is not won, the best bitbase move is played.
    if (egbb_ranks) {
        sort_root(root);
        if (root->count > 0 && root->score_st[0] <= 0) root->count = 1;
    }

    // 5-6. No choice to make.
    if (root->count == 0) {
        search_reporter->no_moves();
        return 0;
    }
    // analysis searches even a forced move
    if (root->count == 1 && !analysis_mode) {
        root->pv[0] = root->move_st[0];
        root->pv_length = 1;
        print_pv(0);
        return root->move_st[0];
    }

    // 7. The book, while the game is still in it.
    if (search_hooks.book_move && hply <= last_book_move + BOOK_WINDOW) {
        const u32 move = search_hooks.book_move(*this);
        if (move) {
            last_book_move = hply;
            root->pv[0] = move;
            root->pv_length = 1;
            print_pv(0);
            return move;
        }
    }

    // 8. Time budget; helpers spin so they can join at once.
    if (!chess_clock.infinite) chess_clock.set_stime(hply);
    if constexpr (SMP_STATS) smp_stats::search_started();
    set_helper_states(P_IDLE);
    probe_depth = 0;

    // 9. First ordering by the quiescence score after each move.
    if (!egbb_ranks) {
        for (int i = 0; i < root->count; i++) {
            PUSH_MOVE(root->move_st[i]);
            STACK* c = pstack;
            c->alpha = -MATE_SCORE;
            c->beta = MATE_SCORE;
            c->depth = 0;
            c->qcheck_depth = QCHECK;
            qsearch();
            POP_MOVE();
            root->score_st[i] = -c->best_score;
        }
        sort_root(root);
    }

    // 10. A move far ahead of the rest needs little time.
    bool easy = false;
    u32 easy_move = 0;
    int easy_score = 0;
    const bool timed = !chess_clock.infinite && chess_clock.is_timed();
    if (root->score_st[0] > root->score_st[1] + EASY_MARGIN && timed) {
        easy = true;
        easy_move = root->move_st[0];
        easy_score = root->score_st[0] - EASY_SCORE_DROP;
        chess_clock.search_time /= 4;
    }

    // 11. The root node and the aspiration state.
    root->pv[0] = root->move_st[0];
    root->pv_length = 1;
    root_failed_low = 0;
    root->node_type = PV_NODE;
    root->search_state = STATE_MOVES;
    root->extension = 0;
    root->reduction = 0;
    int delta = 15;
    int aw = -MATE_SCORE, bw = MATE_SCORE;
    int prev_root_score = 0;

    // MultiPV: this many best root moves get exact scores each iteration
    const int lines = std::clamp(multi_pv, 1, root->count);

    // 12. Iterative deepening.
    for (;;) {
        search_depth++;
        // Below a bitbase root every node is probed: left to the horizon, the
        // reductions and pruning judged inner nodes by the static score, far
        // below the exact bitbase scores, and wins drifted into fifty-move draws.
        probe_depth = in_egbb ? EGBB_ROOT_PROBE_DEPTH : (2 * search_depth) / 3;
        root->depth = PLY * search_depth;
        root->alpha = aw;
        root->beta = bw;

        // an iteration stopped before its first root move returns has reset
        // the root's line without writing one: the last full line stays
        const int last_pv_length = root->pv_length;
        if (lines == 1) search_root(*this);
        else if (search_lines(*this, lines) > 0 && !chess_clock.pondering && !chess_clock.infinite)
            root_score = root->best_score;
        if (abort_search) {
            if (root->pv_length == 0) root->pv_length = last_pv_length;
            break;
        }

        const int s = root->best_score;
        // a recovered fail low counts down; a mild one counts twice
        if (root_failed_low && s > aw) {
            root_failed_low--;
            if (root_failed_low && prev_root_score - root_score <= FAIL_LOW_SCORE_DROP) root_failed_low--;
        }

        // PV hints: the next iteration finds the line in the table
        int made = 0;
        for (int i = 0; i < root->pv_length && ply < MAX_PLY - 1; i++) {
            record_hash(player, hash_key, 0, 0, HASH_FOUND, 0, root->pv[i], 0, 0);
            PUSH_MOVE(root->pv[i]);
            made++;
        }
        while (made--) POP_MOVE();

        if (lines > 1) {
            // the lines found stay first, best first; the others by the effort they took
            for (int i = lines; i < root->count; i++)
                for (int j = i + 1; j < root->count; j++)
                    if (root_score_st[i] < root_score_st[j]) {
                        std::swap(root->move_st[i], root->move_st[j]);
                        std::swap(root_score_st[i], root_score_st[j]);
                    }
        } else {
            // the best move first, the others by the effort they took
            int best = -1;
            for (int i = 0; i < root->count; i++)
                if (root->move_st[i] == root->pv[0]) best = i;
            u64 best_nodes = 0;
            if (best >= 0) {
                best_nodes = root_score_st[best];
                root_score_st[best] = ~u64(0);
            }
            for (int i = 0; i < root->count; i++)
                for (int j = i + 1; j < root->count; j++)
                    if (root_score_st[i] < root_score_st[j]) {
                        std::swap(root->move_st[i], root->move_st[j]);
                        std::swap(root_score_st[i], root_score_st[j]);
                    }
            if (best >= 0) root_score_st[0] = best_nodes;
        }

        // not enough time left for another iteration
        if (!root_failed_low && timed && get_time() - start_time >= NEW_ITERATION_SHARE * chess_clock.search_time) {
            abort_search = 1;
            break;
        }
        // the easy move lost its lead: full time again
        if (easy && (root->pv[0] != easy_move || s < easy_score)) {
            chess_clock.search_time *= 4;
            easy = false;
        }

        // aspiration window of the next iteration; MultiPV lines need full windows
        if (lines == 1 && !in_egbb && std::abs(s) <= ASPIRATION_OFF && search_depth > 3) {
            if (s <= aw) {
                delta = widen_delta(delta);
                aw = std::max<int>(-MATE_SCORE, s - delta);
                search_depth--;
            } else if (s >= bw) {
                delta = widen_delta(delta);
                bw = std::min<int>(MATE_SCORE, s + delta);
                search_depth--;
            } else {
                aw = s - ASPIRATION_START;
                bw = s + ASPIRATION_START;
                delta = ASPIRATION_START;
            }
        } else {
            aw = -MATE_SCORE;
            bw = MATE_SCORE;
        }

        check_quit();
        prev_root_score = root_score;
        if (chess_clock.max_sd <= search_depth) break;
        // time ran out or a command stopped the search while polling
        if (abort_search) break;
    }

    // 13. Summary.
    SEARCH_SUMMARY summary;
    summary.nodes = nodes;
    summary.qnodes = qnodes;
    summary.time_ms = std::max(get_time() - start_time, 1);
    summary.splits = splits;
    summary.bad_splits = bad_splits;
    summary.egbb_probes = egbb_probes;
    summary.tb_hits = tb_hits;
    search_reporter->finished(summary);

    if constexpr (SMP_STATS) smp_stats::report(nodes);

    // 14. Helpers sleep until the next search.
    set_helper_states(P_SLEEPING);
    first_search = 0;
    return root->pv[0];
}

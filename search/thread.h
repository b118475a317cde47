// The SEARCHER, one search thread's record: the POSITION it searches, the ply
// stack with the picker over it, the search's per-thread state and its
// thread members.
// Search and the parallel search define its member functions, each block in
// the file or folder named in its heading; none of them is included here.
#pragma once

#include <atomic>

#include "base/spinlock.h"
#include "base/types.h"
#include "board/position.h"
#include "eval/nnue/nnue.h"

// node types and bounds
// what a node is expected to be: on the principal variation, failing high,
// or failing low
enum class NodeType : int { PV, CUT, ALL };
enum { HASH_MISS, HASH_NO_NULL, HASH_FOUND, HASH_NEAR_CUT, EXACT, UPPER, LOWER, HASH_BUSY };

// Where a node is in its steps (STACK::search_state): a new child starts at
// NULL_MOVE, then IID, SINGULAR and its MOVES. IID and the singular test
// search the node itself in its own stack entry, with MOVES added to their
// bit while they run.
enum class SearchState : int { NULL_MOVE = 1, MOVES = 2, IID = 4, SINGULAR = 8 };

constexpr SearchState operator|(SearchState a, SearchState b) { return SearchState(int(a) | int(b)); }
// the node's own stage, whatever sub-search runs
constexpr bool at_null_stage(SearchState s) { return (int(s) & 3) == int(SearchState::NULL_MOVE); }
// IID or the singular test, whose result goes back to the node, not its parent
constexpr bool in_sub_search(SearchState s) { return int(s) >= int(SearchState::IID); }

// The stages of the move picker (STACK::gen_status). A stage names what
// is generated next, so while a stage's moves are handed out the field has
// already moved on: quiet moves come out at LOSING, losing captures at END,
// the rest of a replayed list at REPLAY_END. The quiescence picker has
// stages of its own on the same field.
enum class GenStage : int {
    START = 0, REPLAY = 1, REPLAY_SORTED = 2, REPLAY_END = 3,
    HASH = 4, CAPS = 5, KILLERS = 6, NONCAPS = 7, LOSING = 8,
    END = 9, EVASIONS = 10,
    Q_START = 0, Q_CAPS = 5, Q_CHECKS = 6, Q_END = 7,
};

// one entry of the ply stack: a node under search
struct STACK {
    // ---- the node on the search line: what a copy carries (COPY, smp/),
    // for every ply up to the one copied ----
    // its window, depth and kind, as its parent set them up, and the
    // original ones of a sub-search
    int alpha;
    int beta;
    int depth;
    int o_alpha;
    int o_beta;
    int o_depth;
    NodeType node_type;
    NodeType next_node_type;
    SearchState search_state;
    int flag;
    int extension;
    int reduction;
    int eval_score;
    // the table's entry for it
    u32 hash_move;
    int hash_flags;
    int hash_depth;
    int hash_score;
    int mate_threat;
    int singular;
    // how far its move loop has come
    u32 current_move;
    int count;
    int best_score;
    u32 best_move;

    // ---- carried for every ply: the killers ----
    u32 killer[2];

    // ---- this thread's own: the picker over the move list, the result
    // line, and what the move loop counts (search/) ----
    int pv_length;
    int current_index;
    int bad_index;
    GenStage gen_status;
    int sortm;
    int legal_moves;
    int noncap_start;
    bool all_done;
    bool second_pass;
    u32 refutation_move;
    int qcheck_depth;
    int tb_limit;      // a table win's floor (> 0) or loss's cap (< 0) on the node's score; 0 none
    u64 start_nodes;
    int quiets_tried;  // quiet moves searched so far under history_malus, the first MAX_QUIETS_TRIED in quiet_st
    u32 quiet_st[MAX_QUIETS_TRIED];
    u32 move_st[MAX_MOVES];
    int score_st[MAX_MOVES];
    u32 bad_st[MAX_BAD];
    u32 pv[MAX_PLY];
};

class SEARCHER;

// What the parallel search (smp/) keeps in each searcher: the links of a
// split point between a master and its helpers, the slot's state, and the
// counts of helpers that finished. smp/ writes them; the search reads the
// stop flag, the master link and the processor, and nothing else. A copy
// carries none of them: smp/ sets them when it hands a copy out.
struct SMP_LINKS {
    std::atomic<int> stop_flag{0};
    // taken and given back under lock_smp, read without it by threads
    // looking for a free slot
    std::atomic<bool> used{false};
    int processor_id = 0;   // the thread it runs on, whose caches it evaluates with
    SEARCHER* master = nullptr;
    SPINLOCK lock;
    std::atomic<int> n_workers{0};   // the root search waits on it without a lock
    // counters of helpers that finished while this searcher kept running (the
    // root in the shared-table modes); its own thread adds them in later
    u64 helper_nodes = 0;
    u64 helper_qnodes = 0;
    int helper_egbb_probes = 0;
    int helper_tb_hits = 0;
    int splits = 0;
    int bad_splits = 0;
    SEARCHER* workers[32] = {};
};

// The move-ordering tables all search threads share, without a lock: a lost
// update only costs ordering (search/search.cpp writes them, the picker reads
// them). Cleared at the start of every root search.
struct HISTORY_TABLES {
    // quiet moves by piece and target square
    alignas(CACHE_LINE) std::atomic<int> history[14][64];
    // the reply that refuted a move, by its piece and target square
    alignas(CACHE_LINE) std::atomic<u32> refutation[14][64];
    void reset_ordering();
};

extern HISTORY_TABLES history_tables;

struct PROCESSOR;
struct SEARCH_REPORTER;   // search/report.h
struct CHESS_CLOCK;   // search/clock.h
struct EVAL_CACHE;

class SEARCHER {
public:
    POSITION pos;   // the position under search: the root plus the moves of the ply stack

    // ---- the ply stack (search/) ----
    STACK* pstack;
    int ply;
    int stop_ply;
    STACK stack[MAX_PLY];
    // the net's accumulators along the ply stack; changes are recorded only
    // while the net is on
    NNUE_STACK nnue;

    // ---- this thread's counts in the current search (search/) ----
    u64 nodes = 0;
    u64 qnodes = 0;
    u64 time_check = 0;
    int egbb_probes = 0;
    int sel_depth = 0;   // deepest ply this thread reached in the current search
    int tb_hits = 0;     // Syzygy probes that answered

    // ---- the parallel search's links (smp/) ----
    SMP_LINKS smp;

    SEARCHER() : ply(0), stop_ply(0) {
        pstack = stack;
        stack[0].count = 0;
    }
    SEARCHER(const SEARCHER&) = delete;
    SEARCHER& operator=(const SEARCHER&) = delete;

    // ---- the position with the ply stack ----
    // the position's own calls, with the ply stack back at the root
    void set_board(const char* fen) {
        pos.set_board(fen);
        to_root();
    }
    void new_board() { set_board(start_fen); }
    void mirror() {
        pos.mirror();
        to_root();
    }
    // a new root: the ply stack and the search's start-of-game state with it
    void to_root() {
        ply = 0;
        pstack = stack;
        nnue.invalidate(0);
        first_search = 1;
        last_book_move = pos.hply;
    }
    void do_null() {
        if (nnue_is_on()) nnue.push_null(ply + 1);
        pos.do_null();
        ply++;
        pstack++;
    }
    void undo_null() {
        ply--;
        pstack--;
        pos.undo_null();
    }
    void PUSH_MOVE(u32 move) {
        if (nnue_is_on()) nnue.push(ply + 1, pos, move);
        pos.do_move(move);
        ply++;
        pstack++;
    }
    void POP_MOVE() { ply--; pstack--; pos.undo_move(); }
    // generation appends to the list of the current ply
    void gen_caps(bool recap = false) { end_list(pos.gen_caps(list_end(), recap)); }
    void gen_noncaps() { end_list(pos.gen_noncaps(list_end())); }
    void gen_all() { end_list(pos.gen_all(list_end())); }
    void gen_checks() { end_list(pos.gen_checks(list_end())); }
    void gen_evasions() { end_list(pos.gen_evasions(list_end())); }
    u32* list_end() const { return pstack->move_st + pstack->count; }
    void end_list(const u32* end) { pstack->count = int(end - pstack->move_st); }
    // the picker over the current ply's list (search/move_pick.cpp) and the
    // perft through it (search/perft.cpp)
    u32 get_move();
    u32 get_qmove();
    // leaves of the legal tree, via get_move; once `stop` is set it ends,
    // with the leaves counted so far
    u64 perft(int depth, bool show = true, const std::atomic<int>* stop = nullptr);

    // ---- evaluation (search/processor.h: eval/ takes the position and this
    // thread's caches) ----
    inline EVAL_CACHE& eval_cache() const;
    inline int eval(bool skip_hash = false);   // skip_hash: neither probe nor store the score
    bool bitbase_cutoff();                      // search/search.cpp
    // Syzygy tables (search/syzygy.cpp)
    bool syzygy_cutoff();
    void clamp_to_tables();
    bool syzygy_rank_root();              // false when the tables do not rank this root
    bool syzygy_keeps(u32 move) const;    // a root move that keeps the root's value

    // ---- hash tables (search/) ----
    int probe_hash(int col, const u64& hash_key, int depth, int ply, int& score, u32& move,
                   int alpha, int beta, int& mate_threat, int& singular, int& h_depth, bool exclusive);
    void record_hash(int col, const u64& hash_key, int depth, int ply, int flags, int score, u32 move,
                     int mate_threat, int singular);
    void prefetch_tt();
    void prefetch_qtt();

    // ---- search (search/) ----
    void qsearch();
    // the root search; `reporter` hears its lines, root moves and figures
    u32 find_best(const SEARCH_REPORTER& reporter);
    // bound: BOUND_* of search/report.h; multipv 0: a line of the root's own
    // search, held back while MultiPV collects its lines
    void print_pv(int score, int bound = 0, int multipv = 0);
    void check_quit();   // the clock, the node limit and the stop order (search/poll.cpp)
    void UPDATE_PV(u32 move);
    int walk(int at);    // the node loop of search(PROCESSOR*), from a resume point
    int new_node();
    int on_node_entry();
    bool hash_cutoff();
    bool shallow_prune();
    int null_stage();
    int iid_stage();
    int singular_stage();
    int move_loop();
    bool be_selective();
    int on_return();
    int result(int score);
    int root_result(int score);
    int beat_alpha(int score, u32 move);
    int next_move();             // the move loop goes on, or this thread joins a new split point
    void handle_fail_high();
    void update_history(u32 move);
    int end_of_moves();
    int end_store();
    int sub_search_end();
    bool draw_by_rule() const;   // fifty-move rule or a repetition since the last irreversible move

    // ---- parallel search (smp/) ----
    // the position, the ply count, the search line's fields of STACK up to
    // it and the killers of every ply; none of the counts or the links
    void COPY(SEARCHER* from);
    // a root search's start on a copy of the game position: the ply stack
    // as a searcher that never searched has it
    void set_root(const POSITION& game);

    // ---- process-wide state ----
    // (what the search under way shares between its threads is search_run, search/run.h)
    static int analysis_mode;   // an analysis search: no book, no instant single reply
    static int pv_print_style;
    static int first_search;
    static int last_book_move;
    static unsigned poll_nodes;
};

// The loop of one search thread: searches what its processor was given,
// otherwise waits in the idle loop (search/search.cpp).
void search(PROCESSOR* proc);

// check_quit for the main thread while it waits at a split for its helpers:
// it alone watches the clock, with counters of none of its searchers
// (search/poll.cpp)
void check_quit_idle();



// One search thread: 32 SEARCHER slots, the slot it runs now, the state word
// other threads command it through, and its own hash tables.
#pragma once

#include "search/thread.h"
#include "eval/cache.h"
#include "eval/eval.h"

// Read and written by every thread without a lock: the two words are only
// ever touched through relaxed atomic accesses (search/hash.cpp).
struct TT_ENTRY {
    u64 check;   // hash_key XOR data: a torn slot never matches
    u64 data;
};

enum { P_SLEEPING, P_IDLE, P_RUNNING, P_LEAVE };

struct PROCESSOR : EVAL_CACHE {
    SEARCHER searchers[32];
    // Every thread reads the TT pointers at every probe, while the state and
    // the searcher change at every split: they live on separate lines.
    alignas(CACHE_LINE) SEARCHER* searcher = nullptr;
    std::atomic<int> state{P_SLEEPING};
    alignas(CACHE_LINE) TT_ENTRY* hash_tab[2] = {nullptr, nullptr};

    void set_main();
    bool has_block() const;

    // hash tables (search/hash.cpp); false when memory ran out, the old
    // tables are then kept
    bool reset_hash_tab(u32 entries);
    bool reset_pawn_hash_tab(u32 entries);
    bool reset_eval_hash_tab(u32 entries);
    void delete_hash_tables();
    static void clear_hash_tables();

    static int n_processors;
    alignas(CACHE_LINE) static std::atomic<int> n_idle_processors;
    static int SMP_SPLIT_DEPTH;
    static int age;
    static u32 hash_tab_mask;
};

// held while split points and helper slots change hands
extern SPINLOCK lock_smp;

alignas(CACHE_LINE) extern PROCESSOR* processors[32];
// Puts p (or nobody) in slot id.
inline void set_processor(int id, PROCESSOR* p) { processors[id] = p; }

// A searcher evaluates with the caches of the processor it runs on; one
// whose processor is gone or was never started with none.
inline EVAL_CACHE& SEARCHER::eval_cache() const {
    static EVAL_CACHE none;
    PROCESSOR* p = processors[smp.processor_id];
    return p ? *p : none;
}

// The net's scores go into the eval hash under keys of their own.
inline int SEARCHER::eval(bool skip_hash) {
    if (nnue_is_on()) {
        EVAL_CACHE& c = eval_cache();
        const u64 key = eval_hash_key(pos) ^ nnue_cache_salt();
        int score;
        if (!skip_hash && c.probe_eval(key, score)) return score;
        score = nnue_clamp(nnue_stack_score(nnue, pos, ply));
        if (!skip_hash) c.record_eval(key, score);
        return score;
    }
    PAWNREC rec;
    return skip_hash ? evaluate_full(pos, eval_cache(), rec) : evaluate(pos, eval_cache(), rec);
}

// Start-up: processor 0 with its tables at the current sizes, and
// main_searcher pointing at its first slot. Safe to call more than once.
void init_processors();

// The searcher of every root search (processor 0's first slot).
extern SEARCHER* main_searcher;

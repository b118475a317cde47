// One search thread: 32 SEARCHER slots, the slot it runs now, the state word
// other threads command it through, and its own hash tables.
#pragma once

#include "board/searcher.h"

// Read and written by every thread without a lock: the two words are only
// ever touched through relaxed atomic accesses (search/hash.cpp).
struct TT_ENTRY {
    u64 check;   // hash_key XOR data: a torn slot never matches
    u64 data;
};

enum { P_SLEEPING, P_IDLE, P_RUNNING, P_LEAVE };

struct PROCESSOR {
    SEARCHER searchers[32];
    // Every thread reads the TT pointers at every probe, while the state and
    // the searcher change at every split: they live on separate lines.
    alignas(CACHE_LINE) SEARCHER* searcher = nullptr;
    std::atomic<int> state{P_SLEEPING};
    alignas(CACHE_LINE) TT_ENTRY* hash_tab[2] = {nullptr, nullptr};
    PAWNHASH* pawn_hash_tab = nullptr;
    EVALHASH* eval_hash_tab = nullptr;

    void set_main();
    bool has_block() const;

    // hash tables (search/hash.cpp); false when memory ran out, the old
    // tables are then kept
    bool reset_hash_tab(u32 entries);
    bool reset_pawn_hash_tab(u32 entries);
    bool reset_eval_hash_tab(u32 entries);
    void delete_hash_tables();
    static void clear_hash_tables();

    // threads (smp/thread.cpp)
    static void create(int id);
    static void kill(int id);
    // Waits while the state is sleeping or idle. False when told to leave:
    // the state is then back at running and the caller must return from
    // search() without touching this processor again.
    bool idle_loop();

    static int n_processors;
    alignas(CACHE_LINE) static std::atomic<int> n_idle_processors;
    static int SMP_SPLIT_DEPTH;
    static int age;
    static u32 hash_tab_mask;
    static u32 pawn_hash_tab_mask;
    static u32 eval_hash_tab_mask;
};

alignas(CACHE_LINE) extern PROCESSOR* processors[32];
// hand-shake of thread creation
extern std::atomic<bool> t_started;

// Start-up: processor 0 with its tables at the current sizes, and
// main_searcher pointing at its first slot. Safe to call more than once.
void init_processors();

// The processor records and their start-up.
#include "search/processor.h"

#include "base/output.h"

#include <cstdlib>

// Holds the processor table and counts that threads share, and builds processor 0, whose first
// searcher slot becomes main_searcher.
SPINLOCK lock_smp;
alignas(CACHE_LINE) PROCESSOR* processors[32] = {};
int PROCESSOR::n_processors = 1;
alignas(CACHE_LINE) std::atomic<int> PROCESSOR::n_idle_processors{0};

void PROCESSOR::set_main() {
    searcher = &searchers[0];
    // Once marked used, slot 0 no longer counts as free in has_block().
    searcher->smp.used = true;
    searcher->smp.processor_id = 0;
    state = P_RUNNING;
}

bool PROCESSOR::has_block() const {
    for (const SEARCHER& s : searchers)
        if (!s.smp.used) return true;
    return false;
}

void init_processors() {
    // A filled slot 0 makes a repeated call return with the existing tables and counts untouched.
    if (processors[0]) return;
    PROCESSOR* p = new PROCESSOR;
    p->set_main();
    // the default sizes are tiny; without even these the engine cannot run
    if (!p->reset_hash_tab(0) || !p->reset_eval_hash_tab(0) || !p->reset_pawn_hash_tab(0)) {
        print("Error (out of memory): hash tables\n");
        std::abort();
    }
    // Slot 0 is filled only after all three table allocations have succeeded.
    set_processor(0, p);
    PROCESSOR::n_processors = 1;
    PROCESSOR::n_idle_processors = 0;
    main_searcher = &p->searchers[0];
}


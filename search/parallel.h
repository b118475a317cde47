// What the search asks of the parallel search. smp/ installs its own
// answers while helper threads run; the defaults are one thread's: no split
// point, no helper to hand a result to or to start at the root, and no
// idle loop. The search calls smp/ through nothing else.
#pragma once

#include "search/thread.h"

struct PARALLEL_HOOKS {
    // YBW: idle threads join the node's move loop; true: this thread now
    // runs a helper copy of the node (its processor's searcher)
    bool (*split)(SEARCHER& sb) = [](SEARCHER&) { return false; };
    // a YBW helper's next move from its master's split node; 0: none left
    u32 (*shared_move)(SEARCHER& helper) = [](SEARCHER&) { return u32(0); };
    // a YBW helper failed high at its split ply: the node stops
    void (*helper_cutoff)(SEARCHER& helper) = [](SEARCHER&) {};
    // A helper's searcher is done: its counts and result go to its master.
    // Non-null: this thread, processor proc_id, now continues that master.
    SEARCHER* (*helper_done)(SEARCHER& helper, int proc_id) = [](SEARCHER&, int) -> SEARCHER* { return nullptr; };
    // shared-table modes: the helpers start on the root's list, and stop and
    // report before anything reads the root
    void (*start_root_helpers)(SEARCHER& root) = [](SEARCHER&) {};
    void (*join_root_helpers)(SEARCHER& root) = [](SEARCHER&) {};
    // Waits while the processor sleeps or is idle. False when told to leave:
    // its state is then back at running, and the caller returns from
    // search() without touching the processor again.
    bool (*idle)(PROCESSOR& proc) = [](PROCESSOR&) { return false; };
};

extern PARALLEL_HOOKS parallel_hooks;

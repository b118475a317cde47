// The parallel search's answers to what the search asks (search/parallel.h):
// split points, helpers at the root, and a helper's result handed to its
// master. smp/thread.cpp installs them while helper threads run.
#pragma once

#include "search/thread.h"

// YBW: idle threads join sb's node; true: sb's thread now runs a helper copy
bool check_split(SEARCHER& sb);
// a YBW helper's next move from its master's split node; 0: none left
u32 get_smp_move(SEARCHER& helper);
// a YBW helper failed high at its split ply: the master and its helpers stop
void stop_split(SEARCHER& helper);
// The helper's counts and result go to its master. Non-null: the thread of
// processor proc_id now continues that master's node.
SEARCHER* update_master(SEARCHER& helper, int proc_id);
// shared-table modes: the helpers start on the root list, each at its own
// move in the shared-table mode
void start_root_helpers(SEARCHER& root);
// ... and stop, and the root's thread adds their counts
void join_root_helpers(SEARCHER& root);

// Seams of the node loop for the parallel search. With one thread no
// processor is ever idle, so none of these finds anything to do; the parallel
// search replaces this file with the real work sharing (smp/).
#include "smp/processor.h"

bool SEARCHER::check_split() { return false; }

u32 SEARCHER::get_smp_move() { return 0; }

void SEARCHER::stop_split() {}

SEARCHER* SEARCHER::update_master(int) { return nullptr; }

void SEARCHER::attach_processor(int) {}

void SEARCHER::stop_workers() {}

// Where the parallel search loses time: waiting threads, and work a helper's
// fail-high throws away. Built in only with -DKORVANE_SMP_STATS=ON (see
// bench/smp_profile.sh); otherwise every call compiles to nothing.
#pragma once

#include "search/thread.h"

#ifdef KORVANE_SMP_STATS
constexpr bool SMP_STATS = true;
#else
constexpr bool SMP_STATS = false;
#endif

namespace smp_stats {

void search_started();
// a thread waited this long in the idle state
void add_idle(u64 ns);
// helper h of master m hands in its result
void helper_done(const SEARCHER& h, const SEARCHER& m);
// one line for the search summary
void report(u64 nodes);
u64 now_ns();

}  // namespace smp_stats

// The settings the search reads at its nodes; the driver's option commands
// write them between searches.
#pragma once

// How the threads share a search.
enum class SmpMode : int {
    YBW,      // helpers join split points of one tree (young brothers wait)
    ABDADA,   // every thread searches the tree; a node busy elsewhere waits
    SHT,      // every thread searches the tree; only the table is shared
};

struct SEARCH_PARAMS {
    int use_iid = 1;
    int futility_margin = 125;
    int use_singular = 0;
    int singular_margin = 40;
    SmpMode smp_mode = SmpMode::YBW;
    int smp_depth = 4;    // plies a node needs before helpers may join it
};

extern SEARCH_PARAMS search_params;

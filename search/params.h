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
    // Selectivity beyond the built-in rules; each default is that rule.
    int lmp_plies = 2;       // late quiet moves pruned up to this many plies left
    int lmp_base = 7;        // ... after this many moves
    int lmp_slope = 0;       // ... plus this times the plies left, squared
    int rfp_plies = 0;       // static null move by a linear margin up to these plies (0: off)
    int rfp_margin = 100;    // ... per ply left
    int lmr_log = 0;         // 1: reductions grow with log(depth) x log(move number)
    int history_malus = 0;   // 1: quiet moves searched before a cutoff lose history
    int research_full = 0;   // 1: a reduced move that beats alpha is searched again unreduced at once
    int check_ext = 0;       // 1: checks are extended a ply off the PV too
    int qcheck_plies = 1;    // plies of quiet checks in the quiescence search (PV nodes: one more)
    SmpMode smp_mode = SmpMode::YBW;
    int smp_depth = 4;    // plies a node needs before helpers may join it
};

extern SEARCH_PARAMS search_params;

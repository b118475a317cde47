// The settings the search reads at its nodes; the driver's option commands
// write them between searches.
#pragma once

struct SEARCH_PARAMS {
    int use_iid = 1;
    int futility_margin = 125;
    int use_singular = 0;
    int singular_margin = 40;
    int use_abdada = 0;   // parallel search kind: 0 YBW, 1 ABDADA, 2 SHT
    int smp_depth = 4;    // plies a node needs before helpers may join it
};

extern SEARCH_PARAMS search_params;

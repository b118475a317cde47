// One-time set-up of the process-wide tables the tests need, in start-up order.
#pragma once

#include "board/attack.h"
#include "search/processor.h"

namespace testsetup {

// the geometry tables
inline void init_tables() {
    static const bool done = [] {
        initmagicmoves();
        init_in_between();
        return true;
    }();
    (void)done;
}

// the tables, processor 0 with its hash tables, and the piece-square values
inline void init_engine() {
    static const bool done = [] {
        init_tables();
        init_processors();
        pre_calculate();
        return true;
    }();
    (void)done;
}

}  // namespace testsetup

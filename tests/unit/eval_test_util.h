// Shared set-up of the evaluation tests: tables built once, processor 0 with
// its hash tables, and one spare searcher slot of it to set positions on.
#pragma once

#include <gtest/gtest.h>

#include "engine_setup.h"
#include "eval/eval.h"
#include "eval/eval_terms.h"
#include "search/processor.h"

namespace evaltest {

using testsetup::init_engine;

inline SEARCHER& position(const char* fen) {
    init_engine();
    SEARCHER& s = processors[0]->searchers[5];
    s.processor_id = 0;
    s.set_board(fen);
    return s;
}

inline EVAL_TERMS terms(const char* fen) {
    EVAL_TERMS t;
    position(fen).eval_full(&t);
    return t;
}

inline void clear_tables() {
    init_engine();
    PROCESSOR::clear_hash_tables();
}

}  // namespace evaltest

inline std::ostream& operator<<(std::ostream& os, const SCORE& s) { return os << "(" << s.mid << ", " << s.end << ")"; }

// Shared set-up of the evaluation tests: tables built once, processor 0's
// caches to evaluate with, and one position to set the cases on.
#pragma once

#include <gtest/gtest.h>

#include "engine_setup.h"
#include "eval/eval.h"
#include "eval/eval_terms.h"
#include "search/processor.h"

namespace evaltest {

using testsetup::init_engine;

// the one position of the tests, set to fen (an earlier reference sees it too)
inline POSITION& position(const char* fen) {
    init_engine();
    static POSITION p;
    p.set_board(fen);
    return p;
}

inline EVAL_CACHE& caches() {
    init_engine();
    return *processors[0];
}

// the score without the eval hash, the pawn facts into rec
inline int full(const POSITION& p, PAWNREC& rec, EVAL_TERMS* t = nullptr) { return evaluate_full(p, caches(), rec, t); }
inline int full(const POSITION& p) {
    PAWNREC rec;
    return full(p, rec);
}
// the score through the eval hash
inline int hashed(const POSITION& p) {
    PAWNREC rec;
    return evaluate(p, caches(), rec);
}
// the pawn facts a full evaluation of fen works out
inline PAWNREC pawn_facts(const char* fen) {
    PAWNREC rec;
    full(position(fen), rec);
    return rec;
}

inline EVAL_TERMS terms(const char* fen) {
    EVAL_TERMS t;
    PAWNREC rec;
    full(position(fen), rec, &t);
    return t;
}

inline void clear_tables() {
    init_engine();
    PROCESSOR::clear_hash_tables();
}

}  // namespace evaltest

inline std::ostream& operator<<(std::ostream& os, const SCORE& s) { return os << "(" << s.mid << ", " << s.end << ")"; }

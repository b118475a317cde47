// The list of every evaluation term, built from the same term lists that
// declare them, so nothing can be declared and left out.
#include "eval/terms.h"

#include <cstring>

namespace {

using namespace terms;

template <class T, int N>
constexpr int count_of(T (&)[N]) { return N; }

const TERM all_terms[] = {
#define TERM_SCORE(name, v) {#name, TERM_KIND::score, &name, 1},
#define TERM_SCORES(name, n, ...) {#name, TERM_KIND::score, name, count_of(name)},
#define TERM_INT(name, v) {#name, TERM_KIND::number, &name, 1},
#define TERM_INTS(name, n, ...) {#name, TERM_KIND::number, name, count_of(name)},
#define TERM_DIVISOR(name, v) {#name, TERM_KIND::divisor, &name, 1},
#include "eval/terms/all.h"
#undef TERM_SCORE
#undef TERM_SCORES
#undef TERM_INT
#undef TERM_INTS
#undef TERM_DIVISOR
};

}  // namespace

std::span<const TERM> term_list() { return all_terms; }

const TERM* find_term(const char* name) {
    for (const TERM& t : all_terms)
        if (!std::strcmp(t.name, name)) return &t;
    return nullptr;
}

int term_get(const TERM& t, int i) {
    if (i < 0 || i >= t.values()) return 0;
    if (t.kind == TERM_KIND::score) {
        const SCORE& s = static_cast<const SCORE*>(t.data)[i / 2];
        return i % 2 ? s.end : s.mid;
    }
    return static_cast<const int*>(t.data)[i];
}

bool term_set(const TERM& t, int i, int v) {
    if (!t.writable() || i < 0 || i >= t.values() || v < -32768 || v > 32767) return false;
    // the variables of writable terms are not const: only the list's view is
    if (t.kind == TERM_KIND::score) {
        SCORE& s = const_cast<SCORE*>(static_cast<const SCORE*>(t.data))[i / 2];
        (i % 2 ? s.end : s.mid) = i16(v);
    } else {
        const_cast<int*>(static_cast<const int*>(t.data))[i] = v;
    }
    return true;
}

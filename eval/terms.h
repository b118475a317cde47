// Every weight of the evaluation, declared once by name in the term lists of
// eval/terms/ (material.h, trapped.h, pieces.h, pawns.h, king.h, scaling.h).
//
// Naming: a term is an upper-case name, its area first where it is not plain
// (PAWN_DOUBLED, KNIGHT_MOBILITY, KING_ON_FILE, WIN_SCALE_ONE_PAWN). A list
// line declares one term in one of five forms:
//   TERM_SCORE(NAME, S(mid, end))         one middle-game/end-game pair
//   TERM_SCORES(NAME, n, S(..), ...)      a table of n pairs
//   TERM_INT(NAME, v)                     one number (a weight, a count, or
//                                         a scale in sixteenths)
//   TERM_INTS(NAME, n, v, ...)            a table of n numbers
//   TERM_DIVISOR(NAME, v)                 a number the evaluation divides by:
//                                         fixed when built (a division by a
//                                         variable is slow), listed read-only
// Each becomes a variable terms::NAME the evaluation reads directly, and one
// entry of term_list() (name, kind, address, size): a loader or a tuner
// walks that list and reads and writes values through term_get/term_set.
// After a change the piece-square table must be rebuilt (pre_calculate), the
// evaluation and pawn caches cleared and the position set again, since its
// piece-square sums are kept move by move; never while a search runs.
// Value i of an entry: for pairs 2k is the middle-game and 2k+1 the end-game
// value of pair k; for numbers it is number i.
#pragma once

#include <span>

#include "board/position.h"

constexpr SCORE S(int mid, int end) { return SCORE(mid, end); }

namespace terms {

#define TERM_SCORE(name, v) inline SCORE name = v;
#define TERM_SCORES(name, n, ...) inline SCORE name[n] = {__VA_ARGS__};
#define TERM_INT(name, v) inline int name = v;
#define TERM_INTS(name, n, ...) inline int name[n] = {__VA_ARGS__};
#define TERM_DIVISOR(name, v) inline constexpr int name = v;
#include "eval/terms/all.h"
#undef TERM_SCORE
#undef TERM_SCORES
#undef TERM_INT
#undef TERM_INTS
#undef TERM_DIVISOR

}  // namespace terms

enum class TERM_KIND : u8 { score, number, divisor };

struct TERM {
    const char* name;
    TERM_KIND kind;
    const void* data;   // SCORE* for score, int* otherwise
    int size;     // pairs or numbers
    int values() const { return kind == TERM_KIND::score ? 2 * size : size; }
    bool writable() const { return kind != TERM_KIND::divisor; }
};

std::span<const TERM> term_list();
const TERM* find_term(const char* name);   // nullptr when there is none
int term_get(const TERM& t, int i);
// false (and nothing changes) for a divisor, or an index or a value out of range
bool term_set(const TERM& t, int i, int v);

// Choosing a book move: the weight of one record.
#pragma once

#include "book/book_file.h"

inline int book_played(const BOOK_E& e) { return e.wins + e.losses + e.draws; }

// The record's share of all book games at this position, scaled by its score
// percentage and its learn value; 0 means never chosen. `sum` > 0.
int book_sortv(const BOOK_E& e, int sum);

// Building a book from PGN games, and merging two books.
#pragma once

#include "board/position.h"

enum { BUILD_BLACK = 0, BUILD_WHITE = 1, BUILD_BOTH = 2 };

// The weight of a move from its annotation: 1 plain, 0 with any "?", 4 for
// "!" and four times more for each further "!" right after it (saturating).
int move_mark(const char* token);

// False for move text the reader cannot take apart: fewer than two
// characters left for the target square, or "=" without a piece letter.
bool san_shape_ok(const char* text);

void merge_books(const char* book1, const char* book2, const char* book, double w1, double w2);

// "build" and "merge": the tokens after the command word, null-terminated
void cmd_build(char** arguments);
void cmd_merge(char** arguments);

// Building a book from PGN games, and merging two books.
#pragma once

#include <atomic>

#include "board/position.h"

enum { BUILD_BLACK = 0, BUILD_WHITE = 1, BUILD_BOTH = 2 };

// The weight of a move from its annotation: 1 plain, 0 with any "?", 4 for
// "!" and four times more for each further "!" right after it (saturating).
int move_mark(const char* token);

// False for move text the reader cannot take apart: fewer than two
// characters left for the target square, or "=" without a piece letter.
bool san_shape_ok(const char* text);

// Once `stop` is set (it is looked at between games and between entries) the
// command ends without writing anything: the old book stays.
void merge_books(const char* book1, const char* book2, const char* book, double w1, double w2,
                 const std::atomic<int>* stop = nullptr);

// "build" and "merge": the tokens after the command word, null-terminated
void cmd_build(char** arguments, const std::atomic<int>* stop = nullptr);
void cmd_merge(char** arguments, const std::atomic<int>* stop = nullptr);

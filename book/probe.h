// Choosing a book move: the weight of one record.
#pragma once

#include <string>

#include "book/book_file.h"

inline int book_played(const BOOK_E& e) { return e.wins + e.losses + e.draws; }

// The record's share of all book games at this position, scaled by its score
// percentage and its learn value; 0 means never chosen. `sum` > 0.
int book_sortv(const BOOK_E& e, int sum);

// the book is probed only while this is on
extern bool book_loaded;
// start-up: opens the folder's book.dat ("" the working folder)
void load_book(const std::string& folder);
// another book file; false (and the book off) when it cannot be used
bool cmd_book_file(const char* path);
// "book" with "on", "off" or nothing (nullptr: pos's book moves are shown)
void cmd_book(POSITION& pos, const char* argument);
// the legal moves of pos that the book holds, with their figures
void show_book_moves(POSITION& pos);
// the root search's book probe: a book move among the root's legal moves, or 0
u32 root_book_move(POSITION& root, const u32* moves, int count);

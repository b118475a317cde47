// What the search asks of whoever runs it: the book move. The driver
// installs it at start-up; left null, the search plays no book move. The
// search reads no input: see search/run.h for how it is stopped.
#pragma once

#include "search/thread.h"

struct SEARCH_HOOKS {
    // a book move for the root position, or 0
    u32 (*book_move)(SEARCHER& root) = nullptr;
};

extern SEARCH_HOOKS search_hooks;

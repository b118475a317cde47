// What the search asks of whoever runs it. The driver installs these at
// start-up; left null, the search reads no input and plays no book move.
#pragma once

#include "search/thread.h"

enum class InputPoll {
    GO_ON,   // nothing that stops the search
    STOP,    // a command ended the search
    ENDED,   // the input has ended: nobody is left to end an endless search
};

struct SEARCH_HOOKS {
    // reads and runs the commands waiting on the input; `polling` is the
    // searcher of the main thread that asks
    InputPoll (*poll_input)(const SEARCHER& polling) = nullptr;
    // a book move for the root position, or 0
    u32 (*book_move)(SEARCHER& root) = nullptr;
};

extern SEARCH_HOOKS search_hooks;

// The game as the driver plays it: which side the engine has, how it thinks,
// and how the game ended.
#pragma once

#include "base/types.h"

struct GAME {
    int korvane = 1;          // the side the engine plays, 2 = force mode
    int resign_value = 600;
    int resign_count = 0;
    u32 expected_move = 0;    // the reply the engine ponders on
    int ponder = 0;
    int result = 0;           // 0 none, 1 white won, 2 black won, 3 draw
};

extern GAME game;

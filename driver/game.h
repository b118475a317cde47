// The game as the driver plays it: which side the engine has, how it thinks,
// and how the game ended.
#pragma once

#include "base/types.h"

struct POSITION;

// Playing a side, or in force mode: moves are entered for both sides.
enum class EngineMode { PLAY, FORCE };

struct GAME {
    EngineMode mode = EngineMode::PLAY;
    int engine_side = black;   // the side the engine plays, in PLAY mode
    int resign_value = 600;
    int resign_count = 0;
    u32 expected_move = 0;    // the reply the engine ponders on
    int ponder = 0;
    int result = 0;           // 0 none, 1 white won, 2 black won, 3 draw

    bool plays(int side) const { return mode == EngineMode::PLAY && side == engine_side; }
    void play(int side) {
        mode = EngineMode::PLAY;
        engine_side = side;
    }
    void force() { mode = EngineMode::FORCE; }
};

extern GAME game;

// The game's result by the rules on the position: 0 none, else as
// GAME::result; print: the result line too.
int print_result(POSITION& p, bool print);
// the moves since the set-up, to the log
void print_game(const POSITION& p);

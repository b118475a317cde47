// The game as the driver plays it: its position and moves, which side the
// engine has, how it thinks, and how the game ended.
#pragma once

#include "base/types.h"
#include "board/position.h"

// Playing a side, or in force mode: moves are entered for both sides.
enum class EngineMode { PLAY, FORCE };

struct GAME {
    // The game position every command acts on, with the moves played since
    // the set-up in its history. It never searches: a search runs on a copy.
    POSITION pos;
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

    // a new position: the search's start-of-game state with it
    void set_board(const char* fen) {
        pos.set_board(fen);
        to_root();
    }
    void new_board() { set_board(start_fen); }
    void mirror() {
        pos.mirror();
        to_root();
    }
    void to_root();
};

extern GAME game;

// What both protocols do alike (driver/game.cpp):
// a new game: the start position, no result, tables cleared
void start_new_game();
// a FEN both protocols accept as a set-up: sound, its counters within the
// game's history, and short enough to keep
bool setup_acceptable(const char* fen);
// The opponent played the move pondered on: the ponder search goes on as
// the engine's own timed search of the game position. The time pondered
// counts against both budgets, and half of it is added to the aim.
void ponder_hit_budget();
// The reply the engine expects to its move `played`, just made on the game
// position: the searched line's second move when the line starts with
// `played`, else the table's move there; 0 when none is legal.
u32 expected_reply(u32 played);

// The game's result by the rules on the position: 0 none, else as
// GAME::result; print: the result line too.
int print_result(POSITION& p, bool print);
// the moves since the set-up, to the log
void print_game(const POSITION& p);

// What a score means for the game's result: the chances of a win, a draw and
// a loss, per mille, from a logistic curve in the score whose middle and
// slope depend on the material left. Fitted on the engine's own self-play
// games with the net (tune/wdl/).
#pragma once

#include "board/position.h"

struct WDL {
    int win, draw, loss;   // per mille, summing to 1000
};

// pawn 1, knight and bishop 3, rook 5, queen 9, both sides together
int wdl_material(const POSITION& pos);
// for the side whose score (centipawns, no mate) it is
WDL wdl_of(int score, int material);

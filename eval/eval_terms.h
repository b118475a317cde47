// A breakdown of one full evaluation, filled on request (tests, tuning,
// debugging). Index [c] is the colour the term belongs to; pawn and passed-pawn
// terms are white minus black.
#pragma once

#include "board/position.h"

struct EVAL_TERMS {
    int phase = 0;
    int attack[2] = {0, 0};
    int win_chance[2] = {8, 8};
    SCORE material[2];      // piece-square sums plus the material-balance terms
    SCORE trapped[2];       // penalties taken off the owner
    SCORE pawns;            // pawn structure, mid already scaled
    int passed = 0;         // w_pass - b_pass
    int shelter[2] = {0, 0};
    SCORE mobility[2];
    SCORE outpost[2];
    SCORE rook_passed[2];   // rooks behind passed pawns
    int seventh[2] = {0, 0};
    int open_files[2] = {0, 0};
    int files_7th = 0;      // open-file and seventh-rank term given to white
    int tropism[2] = {0, 0};
    int attackers[2] = {0, 0};
    int weight[2] = {0, 0};
    int king_attack[2] = {0, 0};
    SCORE total[2];         // accumulators before blending
    int blended = 0;        // side to move's view, before win-chance scaling
    int score = 0;
};

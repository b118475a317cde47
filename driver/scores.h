// Scores as an xboard front end reads them in a thinking line.
#pragma once

#include "search/rules.h"

// Mate in N moves is 100000 + N, being mated in N moves -100000 - N. The
// winner's mate comes at an odd ply, the loser's at an even one.
constexpr int xboard_score(int score) {
    using rules::MATE_DISPLAY_LIMIT;
    using rules::MATE_PLY_STEP;
    if (score > MATE_DISPLAY_LIMIT) return 100000 + ((20000 - score) / MATE_PLY_STEP + 1) / 2;
    if (score < -MATE_DISPLAY_LIMIT) return -100000 - ((score + 20000) / MATE_PLY_STEP) / 2;
    return score;
}

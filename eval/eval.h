// The evaluation's commands on a given position.
#pragma once

#include "board/searcher.h"

// "score": the static evaluation, or the bitbase score where there is one
void cmd_score(SEARCHER& pos);
// "runeval": the colour-symmetry check of the evaluation over an EPD file;
// pos is left at the start position
void cmd_runeval(SEARCHER& pos, const char* file);

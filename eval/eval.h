// The evaluation's commands on a given position.
#pragma once

#include "board/searcher.h"

// Terms of the position alone (and its pawn facts), without caches.
// the material balance (with the piece-square sums) and each side's win
// chance in eighths
void eval_win_chance(const POSITION& p, SCORE& w_score, SCORE& b_score, int& w_win_chance, int& b_win_chance);
void get_pawn_f(const POSITION& p, u8 pawn_f[2][8]);   // pawns_bb as one byte per file
// the passed-pawn terms, white's view, from the pawn facts in rec
int eval_passed_pawns(const POSITION& p, const PAWNREC& rec, const u8* w_pawn_f, const u8* b_pawn_f, u8 all_pawn_files);
// the king shelter and danger facts into rec, for the sides whose attack flag is on
void eval_pawn_cover(const POSITION& p, PAWNREC& rec, int w_attack, int b_attack, const u8* w_pawn_f,
                     const u8* b_pawn_f);
// the pawn just moved by `move` is passed: 0 no, 1 yes, 2 on its seventh rank
int is_passed(const POSITION& p, u32 move);

// "score": the static evaluation, or the bitbase score where there is one
void cmd_score(SEARCHER& pos);
// "runeval": the colour-symmetry check of the evaluation over an EPD file;
// pos is left at the start position
void cmd_runeval(SEARCHER& pos, const char* file);

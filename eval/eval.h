// The static evaluation of a position: it reads the position, probes and
// fills the caches it is handed and writes the pawn facts it works out into
// the caller's record; it keeps no state of its own.
#pragma once

#include <atomic>

#include "board/position.h"
#include "eval/cache.h"

struct EVAL_TERMS;   // eval/eval_terms.h

// The score for the side to move, the eval hash in front.
int evaluate(const POSITION& p, EVAL_CACHE& caches, PAWNREC& rec);
// The same without the eval hash (the pawn hash still serves); terms: an
// optional breakdown.
int evaluate_full(const POSITION& p, EVAL_CACHE& caches, PAWNREC& rec, EVAL_TERMS* terms = nullptr);

// The table pcsq from the current terms: at start-up and after a change.
void pre_calculate();

// Terms of the position alone (and its pawn facts), without caches.
// the material balance (with the piece-square sums) and each side's win
// chance in eighths
void eval_win_chance(const POSITION& p, SCORE& w_score, SCORE& b_score, int& w_win_chance, int& b_win_chance);
void get_pawn_f(const POSITION& p, u8 pawn_f[2][8]);   // pawns_bb as one byte per file
// the pawn-structure score (white's view) and the pawn facts into rec, the
// king fields for the sides whose attack flag is on
SCORE eval_pawns(const POSITION& p, PAWNREC& rec, int w_attack, int b_attack, const u8* w_pawn_f, const u8* b_pawn_f);
// the same through the pawn hash, mid already scaled
SCORE eval_pawn_structure(const POSITION& p, EVAL_CACHE& caches, PAWNREC& rec, const int attack[2],
                          const u8 pawn_f[2][8]);
// the passed-pawn terms, white's view, from the pawn facts in rec
int eval_passed_pawns(const POSITION& p, const PAWNREC& rec, const u8* w_pawn_f, const u8* b_pawn_f, u8 all_pawn_files);
// the king shelter and danger facts into rec, for the sides whose attack flag is on
void eval_pawn_cover(const POSITION& p, PAWNREC& rec, int w_attack, int b_attack, const u8* w_pawn_f,
                     const u8* b_pawn_f);
// the pawn just moved by `move` is passed: 0 no, 1 yes, 2 on its seventh rank
int is_passed(const POSITION& p, u32 move);

// "score": the static evaluation, or the bitbase score where there is one
void cmd_score(const POSITION& pos, EVAL_CACHE& caches);
// "runeval": the colour-symmetry check of the evaluation over an EPD file
// (node_table: the header walk_epd prints); false when the file cannot be
// read, else pos is left at the start position
bool cmd_runeval(POSITION& pos, EVAL_CACHE& caches, const char* file, bool node_table,
                 const std::atomic<int>* stop = nullptr);

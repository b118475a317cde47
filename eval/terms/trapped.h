// Pieces shut in by pawns, taken off their owner; squares from white's side.
// A term list: eval/terms.h reads it once per use, so no include guard.
TERM_SCORE(BISHOP_TRAPPED_SHUT, S(120, 120))   // a7 (or b8 behind c7) caught by b6, c7 also a pawn
TERM_SCORE(BISHOP_TRAPPED, S(80, 80))          // the same with c7 free
TERM_SCORE(BISHOP_TRAPPED_A6, S(50, 50))       // a6 caught by b5
TERM_SCORE(KNIGHT_TRAPPED_A7, S(50, 50))       // a7 behind enemy b7 with a6 or c6
TERM_SCORE(KNIGHT_TRAPPED_A8, S(50, 50))       // a8 with a7 or c7 taken away
TERM_SCORE(ROOK_TRAPPED_BY_KING, S(90, 0))     // uncastled king on f1/g1 in front of the rook

// King safety: pawn cover, the danger count and the attack of the pieces.
// A term list: eval/terms.h reads it once per use, so no include guard.
//
// Shelter by wing file (c/f, b/g, a/h; three entries each) and by the rank of
// the first own pawn from the king's side (second, third, fourth).
TERM_INTS(SHELTER_POINTS, 9, 2, 1, 1, 4, 2, 1, 3, 2, 1)
// the cover a wing should have: g2, else f2, else f3, else none
TERM_INTS(SHELTER_EXPECTED, 4, 0, 1, 3, 4)
TERM_INT(SHELTER_WEIGHT, 10)          // per point of cover missing
TERM_INT(STORM_WEIGHT, 8)             // per rank an enemy pawn has come up
TERM_INT(KING_OPEN_FILE, 20)          // no pawns on the king's file
TERM_INT(KING_OPEN_FILE_NEXT, 10)     // and on each next file
// the danger count: king file, king rank from its side, holes (bit mask of wing files)
TERM_INTS(KING_ON_FILE, 8, 2, 1, 3, 4, 4, 2, 0, 1)
TERM_INTS(KING_ON_RANK, 8, 0, 1, 2, 3, 3, 3, 3, 3)
TERM_INTS(KING_ON_HOLES, 8, 0, 1, 4, 6, 4, 6, 7, 7)

// Tropism by king distance, and by file distance for rooks on open files
// (half for a file with only own pawns).
TERM_INTS(PIECE_TROPISM, 8, 0, 5, 15, 10, 5, 0, 0, 0)
TERM_INTS(QUEEN_TROPISM, 8, 0, 0, 20, 20, 15, 5, 0, 0)
TERM_INTS(FILE_TROPISM, 8, 25, 25, 10, 5, 0, 0, 0, 0)
TERM_INT(FILE_TROPISM_HALF_SCALE, 8)  // sixteenths
// weight per attacked square of the king zone
TERM_INT(ATTACK_WEIGHT_MINOR, 1)
TERM_INT(ATTACK_WEIGHT_ROOK, 2)
TERM_INT(ATTACK_WEIGHT_QUEEN, 4)
// t = KING_ATTACK_MUL * (tropism + KING_DANGER_MUL * (danger + weight)); one
// attacker gets t / KING_ATTACK_ONE_DIV, n attackers (t / KING_ATTACK_DIV) * (1 - 2^(1-n))
TERM_INT(KING_ATTACK_MUL, 8)
TERM_INT(KING_DANGER_MUL, 18)
TERM_DIVISOR(KING_ATTACK_ONE_DIV, 64)
TERM_DIVISOR(KING_ATTACK_DIV, 16)

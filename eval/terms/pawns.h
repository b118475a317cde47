// Pawn structure and passed pawns. A term list: eval/terms.h reads it once
// per use, so no include guard.
TERM_SCORE(PAWN_DUO, S(2, 4))               // a neighbour on the same rank
TERM_SCORE(PAWN_DOUBLED, S(8, 10))
TERM_SCORE(PAWN_ISOLATED_ON_OPEN, S(15, 20))
TERM_SCORE(PAWN_ISOLATED_ON_CLOSED, S(10, 10))
TERM_SCORE(PAWN_WEAK_ON_OPEN, S(12, 8))     // backward: cannot be defended by a pawn
TERM_SCORE(PAWN_WEAK_ON_CLOSED, S(6, 6))
TERM_SCORES(PAWN_CANDIDATE, 8,              // by rank from the owner's side
    S(0, 0), S(2, 4), S(4, 7), S(7, 11), S(15, 22), S(27, 41), S(37, 56), S(0, 0))
TERM_INT(PAWN_MID_SCALE, 12)                // sixteenths: the middle-game share of the structure

// Passed pawns: the base v by rank from the owner's side, then v changed by
// what stands around the pawn and by the distances of both kings.
TERM_INTS(PASSED_BONUS, 8, 0, 8, 14, 23, 45, 83, 113, 0)
TERM_INT(PASSED_DUO_MUL, 2)                 // v times this with a neighbour on its rank
TERM_DIVISOR(PASSED_BLOCKED_DIV, 2)         // less v / this with a man in front
TERM_DIVISOR(PASSED_DEFENDED_DIV, 4)        // plus v / this when a pawn guards it
// with few enemy pieces: enemy king's file distance, own king's closeness (9 - distance)
TERM_DIVISOR(PASSED_KING_FILE_DIV, 8)
TERM_DIVISOR(PASSED_OWN_KING_DIV, 12)
// with more enemy pieces the same two, with other weights
TERM_DIVISOR(PASSED_KING_FILE_DIV_PIECES, 12)
TERM_DIVISOR(PASSED_OWN_KING_DIV_PIECES, 16)
TERM_INT(PASSED_UNSTOPPABLE, 600)           // the faster pawn the enemy king cannot catch
TERM_INTS(KING_TO_PAWNS, 8, 0, 20, 60, 100, 140, 140, 140, 140)   // pawn endings, by files nearer the pawns
TERM_INT(PASSED_MID_SCALE, 12)              // sixteenths: the middle-game share

// A lone enemy knight against pawns over fewer than 3 files (narrow) or more.
TERM_INT(LONE_KNIGHT_NARROW, 12)
TERM_INT(LONE_KNIGHT_WIDE, 25)
TERM_INT(LONE_KNIGHT_PASSED_NARROW, 25)     // the same with a passed pawn
TERM_INT(LONE_KNIGHT_PASSED_WIDE, 50)

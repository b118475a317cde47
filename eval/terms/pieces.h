// Mobility, outposts and rook files. A term list: eval/terms.h reads it once
// per use, so no include guard.
//
// Mobility by the number of squares attacked that are not the piece's own men.
TERM_SCORES(KNIGHT_MOBILITY, 9,
    S(-12, -12), S(-9, -9), S(-6, -6), S(-3, -3), S(0, 0), S(3, 3), S(6, 6), S(9, 9), S(12, 12))
TERM_SCORES(BISHOP_MOBILITY, 14,
    S(-30, -30), S(-25, -25), S(-20, -20), S(-15, -15), S(-10, -10), S(-5, -5), S(0, 0),
    S(5, 5), S(10, 10), S(15, 15), S(20, 20), S(25, 25), S(30, 30), S(35, 35))
TERM_SCORES(ROOK_MOBILITY, 15,
    S(-21, -21), S(-18, -18), S(-15, -15), S(-12, -12), S(-9, -9), S(-6, -6), S(-3, -3), S(0, 0),
    S(3, 3), S(6, 6), S(9, 9), S(12, 12), S(15, 15), S(18, 18), S(21, 21))
TERM_SCORES(QUEEN_MOBILITY, 28,
    S(-13, -13), S(-12, -12), S(-11, -11), S(-10, -10), S(-9, -9), S(-8, -8), S(-7, -7),
    S(-6, -6), S(-5, -5), S(-4, -4), S(-3, -3), S(-2, -2), S(-1, -1), S(0, 0),
    S(1, 1), S(2, 2), S(3, 3), S(4, 4), S(5, 5), S(6, 6), S(7, 7),
    S(8, 8), S(9, 9), S(10, 10), S(11, 11), S(12, 12), S(13, 13), S(14, 14))

// Outposts by square (a1 = 0, from the owner's side), multiplied by a pawn
// guarding them (and one more v for a second guard on a file no enemy pawn
// can close); bishops take a share of the knight's value.
TERM_INTS(OUTPOST, 64,
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 8,  10, 10, 8, 0, 0,
    0, 0, 10, 16, 16, 10, 0, 0,
    0, 0, 8,  10, 10, 8, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0,
    0, 0, 0,  0,  0,  0, 0, 0)
TERM_INT(OUTPOST_GUARDED_MUL, 2)
TERM_INT(OUTPOST_BISHOP_SCALE, 12)   // sixteenths of the knight's table
TERM_INT(OUTPOST_END_SCALE, 8)       // sixteenths of the middle-game value

// A rook behind a passed pawn, own or enemy.
TERM_SCORE(ROOK_BEHIND_PASSER, S(10, 20))

// Rooks and queens on the seventh, and rooks on open (2) or half-open (1)
// files: each side's count indexes a table; the difference goes to white.
TERM_INT(SEVENTH_ROOK_COUNT, 2)
TERM_INT(SEVENTH_QUEEN_COUNT, 3)
TERM_INT(OPEN_FILE_COUNT, 2)
TERM_INT(HALF_OPEN_FILE_COUNT, 1)
TERM_INTS(SEVENTH_RANK, 24,
    0, 0, 30, 20, 80, 100, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 0, 0, 0, 0, 0, 0)
TERM_INT(SEVENTH_RANK_SCALE, 12)     // sixteenths
TERM_INTS(ROOK_OPEN_FILES, 16, 0, 10, 20, 30, 50, 60, 70, 90, 100, 110, 130, 140, 150, 0, 0, 0)

// Win chance: how much of its score the side ahead keeps, in sixteenths.
// A term list: eval/terms.h reads it once per use, so no include guard.
TERM_INT(WIN_SCALE_NO_PAWNS, 2)                 // no pawns, less than a minor piece up
TERM_INT(WIN_SCALE_TWO_BISHOPS_VS_KNIGHT, 8)    // the same as two bishops against a knight
TERM_INT(WIN_SCALE_ONE_PAWN_MINOR, 2)           // one pawn, no more pieces, a minor or two knights
TERM_INT(WIN_SCALE_ONE_PAWN_CLOSE, 4)           // one pawn, less than a minor piece behind
TERM_INT(WIN_SCALE_ONE_PAWN, 2)                 // one pawn, more behind
TERM_INT(WIN_SCALE_OPPOSITE_BISHOPS_ONLY, 8)    // opposite bishops and pawns only
TERM_INT(WIN_SCALE_OPPOSITE_BISHOPS, 12)        // opposite bishops with more pieces

/* Korvane's endgame bitbases: every position of the two kings and at most
 * two other men (pawns included), exact to the mate.
 *
 * Squares are 0..63 (rank * 8 + file, a1 = 0, h8 = 63). Pieces are the
 * engine's codes: white queen 2, rook 3, bishop 4, knight 5, pawn 6, black
 * queen 8, rook 9, bishop 10, knight 11, pawn 12; an empty slot is piece 0
 * (its square is ignored). Men may come in any order.
 *
 * Score scale, from the side to move's point of view:
 *   draw                           0
 *   side to move mates in d plies   EGBB_WIN - EGBB_PLY * d   (d odd)
 *   side to move mated in d plies -(EGBB_WIN - EGBB_PLY * d)  (d even; 0 = mated now)
 * The longest mate of any 3- or 4-man ending is 85 plies (KRKP), so wins
 * lie in [11600, 14960] and losses in [-15000, -11600]; d is capped at
 * EGBB_MAX_PLIES all the same. A parent's value is minus its best child's
 * value moved EGBB_PLY towards zero, exactly as the search's mate scores
 * run: a caller that takes 40 a ply off a probed win (ply 63: 2560) still
 * sees it above 3000, beyond every evaluation, shorter wins still score
 * higher, and a move that throws a win away scores at least 11600 worse.
 *
 * The distance is to mate, not to a capture or a pawn move. The fifty-move
 * rule is ignored; it could not change a result anyway, since no win takes
 * more than 85 plies from a fresh count. En passant is not part of a probe:
 * the value is that of the position without the right.
 */
#ifndef KORVANE_EGBB_H
#define KORVANE_EGBB_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    EGBB_WIN = 15000,
    EGBB_PLY = 40,
    EGBB_MAX_PLIES = 200,
    EGBB_NO_ANSWER = 99999
};

/* Maps the table files found in `path` (the folder; a trailing '/' is
 * optional, "" is the working folder) into memory, checking each one.
 * cache_size is ignored: the tables are small enough to stay whole in
 * memory. load_type 0 loads nothing; any other type loads every 3- and
 * 4-man table found (there are no 5-man tables). Returns the number of
 * tables loaded. Calling it again replaces the loaded set; probes running
 * meanwhile stay safe (old maps are never released). */
int load_egbb_5men(const char* path, int cache_size, int load_type);

/* The table files of the last load that were present but refused (empty,
 * truncated, damaged, another table's file), one line each, "path: why".
 * Writes at most size - 1 characters and a terminator; returns the length
 * of the whole text. Optional for a caller: the engine looks it up by name
 * and goes on without it. */
int egbb_load_errors(char* buffer, int size);

/* The value of a position on the scale above, or EGBB_NO_ANSWER for five
 * men, tables not loaded, illegal positions (the side not to move in
 * check, men on one square, a pawn on an end rank) and bad arguments.
 * Safe from any number of threads at once, no locks. */
int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2, int square2,
                    int piece3, int square3);

#ifdef __cplusplus
}
#endif

#endif

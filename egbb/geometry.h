// Squares, attack sets and board symmetries for positions of a few men.
// Squares are 0..63, rank * 8 + file (a1 = 0, h8 = 63); piece codes are the
// engine's (1..6 white king..pawn, 7..12 black).
#pragma once

#include <cstdint>

namespace egbb {

using Bitboard = uint64_t;

enum { WHITE = 0, BLACK = 1 };
enum { NO_PIECE = 0, KING = 1, QUEEN, ROOK, BISHOP, KNIGHT, PAWN };
enum { WKING = 1, WQUEEN, WROOK, WBISHOP, WKNIGHT, WPAWN, BKING, BQUEEN, BROOK, BBISHOP, BKNIGHT, BPAWN };

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr int make_square(int file, int rank) { return rank * 8 + file; }
constexpr int colour_of(int piece) { return piece > 6 ? BLACK : WHITE; }
constexpr int type_of(int piece) { return piece > 6 ? piece - 6 : piece; }
constexpr int make_piece(int colour, int type) { return colour * 6 + type; }
constexpr int flip_colour(int piece) { return piece > 6 ? piece - 6 : piece + 6; }
constexpr Bitboard bit(int sq) { return Bitboard(1) << sq; }

// The eight symmetries of the square board, as square maps. Index bits:
// 1 mirrors files, 2 mirrors ranks, 4 swaps files and ranks (applied last).
// Only 0 and 1 keep pawns moving the right way.
constexpr int N_SYMMETRIES = 8;

struct Geometry {
    Bitboard king[64];
    Bitboard knight[64];
    Bitboard pawn_attacks[2][64];  // squares a pawn of that colour attacks
    Bitboard bishop_rays[64];      // empty-board bishop attacks
    Bitboard rook_rays[64];
    Bitboard between[64][64];      // squares strictly between two aligned squares
    uint8_t symmetry[N_SYMMETRIES][64];
};

// Built by the compiler, so it is ready before any other static data.
extern const Geometry GEOMETRY;
inline const Geometry& geometry() { return GEOMETRY; }

// Does a man of this piece code on `from` attack `to` with `occupied` blocking?
bool attacks(int piece, int from, int to, Bitboard occupied);

inline bool kings_touch(int a, int b) { return (geometry().king[a] & bit(b)) != 0 || a == b; }

}  // namespace egbb

// The words every folder shares: integer types, pieces and squares, the move
// word, score bounds and the middle/end game score pair. Uses nothing.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef int8_t i8;
typedef uint16_t u16;
typedef int16_t i16;
typedef uint32_t u32;
typedef int32_t i32;
typedef uint64_t u64;
typedef int64_t i64;
typedef u64 BITBOARD;
typedef u32 MOVE;

#define VERSION KORVANE_VERSION  // from the CMake project version

// limits
enum {
    MAX_PLY = 64,          // ply-stack entries; the search never goes past ply 63
    MAX_MOVES = 256,       // move list capacity of one node
    MAX_BAD = 64,          // losing captures parked by the picker
    MAX_QUIETS_TRIED = 64, // quiet moves a node remembers for its history update
    MAX_GAME_PLY = 1024,   // game half-moves the driver accepts
    // the history also holds a search's plies (null moves included) on top
    // of the longest game, so no search from a full game writes past it
    MAX_HSTACK = MAX_GAME_PLY + MAX_PLY + 16,
};

constexpr int FIFTY_MOVE_LIMIT = 100;   // half-moves

// colours, piece codes and types
enum { white, black, neutral };
enum { blank, wking, wqueen, wrook, wbishop, wknight, wpawn,
       bking, bqueen, brook, bbishop, bknight, bpawn, elephant };
enum { king = 1, queen, rook, bishop, knight, pawn };

// 0x88 squares
enum {
    A1 = 0x00, B1, C1, D1, E1, F1, G1, H1,
    A2 = 0x10, B2, C2, D2, E2, F2, G2, H2,
    A3 = 0x20, B3, C3, D3, E3, F3, G3, H3,
    A4 = 0x30, B4, C4, D4, E4, F4, G4, H4,
    A5 = 0x40, B5, C5, D5, E5, F5, G5, H5,
    A6 = 0x50, B6, C6, D6, E6, F6, G6, H6,
    A7 = 0x60, B7, C7, D7, E7, F7, G7, H7,
    A8 = 0x70, B8, C8, D8, E8, F8, G8, H8,
};

// castling rights
enum { WSLC_FLAG = 1, WLC_FLAG = 2, BSLC_FLAG = 4, BLC_FLAG = 8 };

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 4; }
constexpr int SQ(int r, int f) { return (r << 4) | f; }
constexpr int SQ64(int sq) { return ((sq >> 4) << 3) | (sq & 7); }
constexpr int SQ8864(int sq64) { return ((sq64 >> 3) << 4) | (sq64 & 7); }
constexpr int MIRRORR(int sq) { return sq ^ 0x70; }
constexpr int COMBINE(int c, int t) { return c * 6 + t; }
constexpr int PCOLOR(int p) { return p > 6; }
constexpr bool on_board(int sq) { return (sq & 0x88) == 0; }
constexpr int invert(int c) { return 1 - c; }

// the move word
constexpr u32 EP_FLAG = 0x10000000;
constexpr u32 CASTLE_FLAG = 0x20000000;
constexpr u32 FROM_MASK = 0x000000ff;
constexpr u32 CAP_PROM = 0x0ff00000;
constexpr int m_from(u32 m) { return m & 0xff; }
constexpr int m_to(u32 m) { return (m >> 8) & 0xff; }
constexpr int m_piece(u32 m) { return (m >> 16) & 0xf; }
constexpr int m_capture(u32 m) { return (m >> 20) & 0xf; }
constexpr int m_promote(u32 m) { return (m >> 24) & 0xf; }
constexpr bool is_ep(u32 m) { return (m & EP_FLAG) != 0; }
constexpr bool is_castle(u32 m) { return (m & CASTLE_FLAG) != 0; }
constexpr bool is_cap_prom(u32 m) { return (m & CAP_PROM) != 0; }
constexpr u32 make_move(int from, int to, int piece, int capture = 0, int promote = 0, u32 flags = 0) {
    return u32(from) | (u32(to) << 8) | (u32(piece) << 16) | (u32(capture) << 20) |
           (u32(promote) << 24) | flags;
}
// Castling is stored as the king taking its own rook (to = the rook's
// square): one form for every start position, and from never equals to.
// King and rook land on the g and f files (short) or the c and d files.
constexpr int castle_king_to(u32 m) { return (m_from(m) & 0x70) | (m_to(m) > m_from(m) ? 6 : 2); }
constexpr int castle_rook_to(u32 m) { return (m_from(m) & 0x70) | (m_to(m) > m_from(m) ? 5 : 3); }
// where the moving man ends up: for castling the king's square
constexpr int m_dest(u32 m) { return is_castle(m) ? castle_king_to(m) : m_to(m); }

// score bounds
enum {
    MATE_SCORE = 20000,
    WIN_SCORE = 3000,     // beyond this a score counts as a mate-distance score
    MAX_SCORE = 20000,
};

// A pair of scores: middle game and end game.
struct SCORE {
    i16 mid = 0;
    i16 end = 0;
    SCORE() = default;
    constexpr SCORE(int m, int e) : mid(i16(m)), end(i16(e)) {}
    void zero() { mid = 0; end = 0; }
    void add(int m, int e) { mid = i16(mid + m); end = i16(end + e); }
    void sub(int m, int e) { mid = i16(mid - m); end = i16(end - e); }
    void add(const SCORE& s) { add(s.mid, s.end); }
    void sub(const SCORE& s) { sub(s.mid, s.end); }
    bool operator==(const SCORE& o) const { return mid == o.mid && end == o.end; }
};

// A word one thread writes while others read its neighbours gets a cache
// line of its own: a shared line is taken from every reader at each write.
constexpr size_t CACHE_LINE = 64;

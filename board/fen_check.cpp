// Validation of FEN text from outside (front end, user) before set_board
// takes it: set_board itself trusts its input, as files and the engine's own
// positions are well formed.
#include <cstring>

#include "board/position.h"

namespace {

// a 0x88 mailbox with a one-square border of its own, independent of any
// POSITION (one is too big to put on the stack)
struct MINI_BOARD {
    int sq[128] = {};
    int at(int s) const { return on_board(s) ? sq[s] : 13; }
};

constexpr int KNIGHT_OFFSETS[8] = {18, -18, 33, -33, 14, -14, -31, 31};
constexpr int KING_OFFSETS[8] = {17, -17, 15, -15, 16, -16, 1, -1};

// Counts the men of colour `col` attacking square `s`; `non_sliders` gets
// how many of them are pawns, knights or the king.
int count_attackers(const MINI_BOARD& b, int col, int s, int& non_sliders) {
    int n = 0;
    non_sliders = 0;
    const int pawn_code = COMBINE(col, pawn);
    const int behind = col == white ? -16 : 16;
    for (int side = -1; side <= 1; side += 2)
        if (b.at(s + behind + side) == pawn_code) n++, non_sliders++;
    for (int o : KNIGHT_OFFSETS)
        if (b.at(s + o) == COMBINE(col, knight)) n++, non_sliders++;
    for (int o : KING_OFFSETS)
        if (b.at(s + o) == COMBINE(col, king)) n++, non_sliders++;
    for (int i = 0; i < 8; i++) {
        int d = KING_OFFSETS[i];
        bool diagonal = i < 4;
        int t = s + d;
        while (b.at(t) == 0) t += d;
        int p = b.at(t);
        if (p == 13 || !p || PCOLOR(p) != col) continue;
        int type = PIECE(p);
        if (type == queen || type == (diagonal ? bishop : rook)) n++;
    }
    return n;
}

bool read_number(const char*& p) {
    int digits = 0;
    while (*p >= '0' && *p <= '9') p++, digits++;
    return digits > 0 && digits <= 6;
}

}  // namespace

bool POSITION::fen_ok(const char* fen) {
    if (!fen || std::strlen(fen) >= sizeof(HIST_STACK::start_fen)) return false;
    MINI_BOARD b;
    const char* p = fen;

    // 1. board: 8 ranks of exactly 8 squares
    int kings[2] = {0, 0};
    int king_sq[2] = {0, 0};
    for (int r = 7; r >= 0; r--) {
        int f = 0;
        while (f < 8) {
            char c = *p;
            if (c >= '1' && c <= '8') {
                f += c - '0';
                if (f > 8) return false;
                p++;
                continue;
            }
            const char* hit = c ? std::strchr("KQRBNPkqrbnp", c) : nullptr;
            if (!hit) return false;
            int code = int(std::strchr(piece_name, c) - piece_name);
            if (PIECE(code) == pawn && (r == 0 || r == 7)) return false;
            if (PIECE(code) == king) {
                kings[PCOLOR(code)]++;
                king_sq[PCOLOR(code)] = SQ(r, f);
            }
            b.sq[SQ(r, f)] = code;
            f++;
            p++;
        }
        if (*p != (r ? '/' : ' ')) return false;
        p++;
    }
    if (kings[white] != 1 || kings[black] != 1) return false;

    // 2. side to move
    int side;
    if (*p == 'w') side = white;
    else if (*p == 'b') side = black;
    else return false;
    p++;
    if (*p != ' ') return false;
    p++;

    // 3. castling rights
    if (*p == '-') {
        p++;
    } else {
        // X-FEN (KQkq) or Shredder-FEN (rook files, HAha) letters, each once
        long seen = 0;
        while (*p && *p != ' ') {
            static const char rights[] = "KQkqABCDEFGHabcdefgh";
            const char* hit = std::strchr(rights, *p);
            if (!hit) return false;
            long bit = 1L << int(hit - rights);
            if (seen & bit) return false;
            seen |= bit;
            p++;
        }
        if (!seen) return false;
    }
    if (*p != ' ') return false;
    p++;

    // 4. en passant: the square the opponent's pawn has just passed
    if (*p == '-') {
        p++;
    } else {
        if (p[0] < 'a' || p[0] > 'h') return false;
        if (p[1] != (side == white ? '6' : '3')) return false;
        p += 2;
    }

    // 5. optional move counters; blanks may trail the text
    auto at_end = [&p] {
        const char* q = p;
        while (*q == ' ') q++;
        return *q == 0;
    };
    for (int i = 0; i < 2 && !at_end(); i++) {
        if (*p != ' ') return false;
        p++;
        if (!read_number(p)) return false;
    }
    if (!at_end()) return false;

    // 6. the side that has just moved cannot be in check; the side to move
    // can be checked by at most two men, not both leapers (the root record
    // has one slot without a line)
    int leapers;
    if (count_attackers(b, side, king_sq[invert(side)], leapers)) return false;
    int checkers = count_attackers(b, invert(side), king_sq[side], leapers);
    if (checkers > 2 || leapers > 1) return false;
    return true;
}

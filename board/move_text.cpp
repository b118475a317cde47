// Moves and squares as text: long notation for people, coordinate notation
// for the protocol, and the coordinate reader of move entry.
#include "board/searcher.h"

static char* put_square(char* o, int sq) {
    *o++ = file_name[file_of(sq)];
    *o++ = rank_name[rank_of(sq)];
    return o;
}

void mov_str(const u32& move, char* out) {
    char* o = out;
    int piece = PIECE(m_piece(move));
    if (piece != pawn) *o++ = piece_name[piece];
    o = put_square(o, m_from(move));
    *o++ = m_capture(move) ? 'x' : '-';
    o = put_square(o, m_to(move));
    if (m_promote(move)) {
        *o++ = '=';
        *o++ = piece_name[PIECE(m_promote(move))];
    }
    *o = 0;
}

void mov_strx(const u32& move, char* out) {
    char* o = put_square(out, m_from(move));
    o = put_square(o, m_to(move));
    if (m_promote(move)) *o++ = piece_name[PIECE(m_promote(move))];
    *o = 0;
}

void sq_str(const int& sq, char* out) { *put_square(out, sq) = 0; }

// Text that names no square gives 0x88, which on_board rejects.
void str_sq(const char* text, int& sq) {
    if (text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8')
        sq = (text[0] - 'a') + 16 * (text[1] - '1');
    else
        sq = 0x88;
}

static char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void str_mov(u32& move, char* text) {
    for (int i = 0; i < 5 && text[i]; i++)
        if (!(i & 1)) text[i] = lower(text[i]);
    move = 0;
    for (int i = 0; i < 4; i++)
        if (!text[i]) return;
    int from, to;
    str_sq(text, from);
    str_sq(text + 2, to);
    if (!on_board(from) || !on_board(to)) return;
    int type = 0;
    switch (text[4]) {
        case 'q': type = queen; break;
        case 'r': type = rook; break;
        case 'b': type = bishop; break;
        case 'n': type = knight; break;
        default: break;
    }
    // Only a move to the last rank can promote, and that rank tells the
    // colour: no need to know the side to move here.
    int promote = type ? COMBINE(rank_of(to) == 0 ? black : white, type) : 0;
    move = make_move(from, to, 0, 0, promote);
}

// Moves and squares as text: long notation for people, coordinate notation
// for the protocol, the coordinate reader of move entry and the reader of
// standard algebraic notation of game scores.
#include <cstring>

#include "board/position.h"

// Writes two characters and no terminator; callers end the text.
static char* put_square(char* o, int sq) {
    *o++ = file_name[file_of(sq)];
    *o++ = rank_name[rank_of(sq)];
    return o;
}

// Selects how castling is written. In the king-step mode, a king that does not move exactly two
// files makes mov_str fall back to O-O or O-O-O, and mov_strx to the king's and the rook's
// squares.
int castle_text = CASTLE_KING_STEP;

static bool two_step(const u32& move) {
    const int d = file_of(castle_king_to(move)) - file_of(m_from(move));
    return d == 2 || d == -2;
}

static void put_o_o(char* o, const u32& move) {
    // to is the rook's square, so a rook on a higher file means the short side: e1 = 4 and h1 = 7
    // give O-O.
    std::strcpy(o, m_to(move) > m_from(move) ? "O-O" : "O-O-O");
}

void mov_str(const u32& move, char* out) {
    char* o = out;
    if (is_castle(move) && (castle_text != CASTLE_KING_STEP || !two_step(move))) {
        put_o_o(o, move);
        return;
    }
    int piece = PIECE(m_piece(move));
    if (piece != pawn) *o++ = piece_name[piece];
    o = put_square(o, m_from(move));
    *o++ = m_capture(move) ? 'x' : '-';
    o = put_square(o, m_dest(move));
    if (m_promote(move)) {
        *o++ = '=';
        *o++ = piece_name[PIECE(m_promote(move))];
    }
    *o = 0;
}

void mov_strx(const u32& move, char* out) {
    if (is_castle(move) && castle_text == CASTLE_O_O) {
        put_o_o(out, move);
        return;
    }
    char* o = put_square(out, m_from(move));
    const bool step = is_castle(move) && castle_text == CASTLE_KING_STEP && two_step(move);
    o = put_square(o, step ? castle_king_to(move) : m_to(move));
    if (m_promote(move)) *o++ = piece_name[PIECE(m_promote(move))];
    *o = 0;
}

void sq_str(const int& sq, char* out) { *put_square(out, sq) = 0; }

// Text that names no square gives 0x88, which on_board rejects.
void str_sq(const char* text, int& sq) {
    // text[1] is read only after a valid file letter, so an empty text is never read past its end.
    // e4 gives 4 + 16 * 3 = 52.
    if (text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8')
        sq = (text[0] - 'a') + 16 * (text[1] - '1');
    else
        sq = 0x88;
}

static char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Lowers the file and promotion letters in the caller's buffer itself, so text must be writable.
// On failure move stays 0; on success it lacks the man and the capture, which is_legal supplies by
// replacing it with the matching generated move.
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

int POSITION::san_mov(u32& move, char* text) {
    move = 0;
    char w[16];
    const size_t n = std::strlen(text);
    if (n >= sizeof w) return 0;
    // Works on a copy, since check marks and the promotion are cut off below.
    std::memcpy(w, text, n + 1);
    char* cut = std::strchr(w, '+');
    if (!cut) cut = std::strchr(w, '#');
    if (cut) *cut = 0;

    int to, type;
    int promote_type = -1;  // none required
    int from_file = -1, from_rank = -1;
    bool castling = false;
    if (!std::strcmp(w, "o-o") || !std::strcmp(w, "O-O") || !std::strcmp(w, "0-0")) {
        castling = true;
        type = king;
        to = player == white ? G1 : G8;
    } else if (!std::strcmp(w, "o-o-o") || !std::strcmp(w, "O-O-O") || !std::strcmp(w, "0-0-0")) {
        castling = true;
        type = king;
        to = player == white ? C1 : C8;
    } else {
        if (char* eq = std::strchr(w, '=')) {
            // strchr also finds the closing zero, so an = with nothing after it must be caught
            // before the search.
            const char* hit = eq[1] ? std::strchr(piece_name, eq[1]) : nullptr;
            if (!hit) return 0;
            promote_type = PIECE(int(hit - piece_name));
            *eq = 0;
        }
        // The rest is read backwards from the target square. Nbxd7 gives d7, loses the x, takes b
        // as the origin file and leaves N; exd5 has nothing left before the e and is a pawn move.
        size_t len = std::strlen(w);
        if (len < 2) return 0;
        str_sq(w + len - 2, to);
        if (!on_board(to)) return 0;
        len -= 2;
        if (len && w[len - 1] == 'x') len--;
        if (len && w[len - 1] >= 'a' && w[len - 1] <= 'h') from_file = w[--len] - 'a';
        if (len && w[len - 1] >= '1' && w[len - 1] <= '8') from_rank = w[--len] - '1';
        const char* hit = len ? std::strchr(piece_name, w[len - 1]) : nullptr;
        type = hit ? PIECE(int(hit - piece_name)) : pawn;
    }

    // The text is matched against generated moves and the first legal match wins. Testing legality
    // inside the loop lets a pinned man be passed over in favour of another one that can move.
    u32 moves[MAX_MOVES];
    const u32* const end = gen_all(moves);
    for (const u32* p = moves; p != end; p++) {
        const u32 m = *p;
        if (m_dest(m) != to || PIECE(m_piece(m)) != type) continue;
        if (promote_type >= 0 && PIECE(m_promote(m)) != promote_type) continue;
        // a castling word means castling, never a king step to the same square
        if (is_castle(m) != castling) continue;
        if (from_file >= 0 && file_of(m_from(m)) != from_file) continue;
        if (from_rank >= 0 && rank_of(m_from(m)) != from_rank) continue;
        do_move(m);
        const bool legal = !attacks(player, plist[COMBINE(opponent, king)]->sq);
        undo_move();
        if (legal) {
            move = m;
            return 1;
        }
    }
    return 0;
}

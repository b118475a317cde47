// Moves typed by the user or sent by the front end, take-backs and the
// listings of the game and of the legal moves.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/output.h"
#include "search/run.h"
#include "search/thread.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "search/clock.h"
#include "search/processor.h"

// O-O and O-O-O (also with zeros): castling as xboard's FischerRandom
// writes it; 1 short, 2 long, 0 none
static int castling_word(const char* text) {
    if (!strcmp(text, "O-O") || !strcmp(text, "0-0")) return 1;
    if (!strcmp(text, "O-O-O") || !strcmp(text, "0-0-0")) return 2;
    return 0;
}

bool coordinate_move(const char* text) {
    if (castling_word(text)) return true;
    const size_t len = strlen(text);
    if (len != 4 && len != 5) return false;
    for (int k = 0; k < 4; k++) {
        const char c = char(tolower((unsigned char)text[k]));
        if (k % 2 == 0 ? (c < 'a' || c > 'h') : (c < '1' || c > '8')) return false;
    }
    return len == 4 || strchr("qrbn", tolower((unsigned char)text[4]));
}

// from/to/promotion of a coordinate move, or 0 when the text is none
static u32 move_pattern(const char* text) {
    if (!coordinate_move(text)) return 0;
    if (const int w = castling_word(text)) {
        // the king's square and where castling puts it; the flag lets only
        // castling match
        const POSITION& p = game.pos;
        const int k = p.plist[COMBINE(p.player, king)]->sq;
        return make_move(k, (k & 0x70) | (w == 1 ? 6 : 2), 0, 0, 0, CASTLE_FLAG);
    }
    const int from = SQ(text[1] - '1', tolower((unsigned char)text[0]) - 'a');
    const int to = SQ(text[3] - '1', tolower((unsigned char)text[2]) - 'a');
    int promote = 0;
    if (text[4]) promote = COMBINE(game.pos.player, queen + int(strchr("qrbn", tolower((unsigned char)text[4])) - "qrbn"));
    return make_move(from, to, 0, 0, promote);
}

void set_chess960(bool on, int text) {
    chess960 = on;
    castle_text = text;
}

u32 legal_move(const char* text) {
    u32 move = move_pattern(text);
    return move && game.pos.is_legal(move) ? move : 0;
}

bool entered_move_legal(const char* text) {
    u32 move = move_pattern(text);
    return move && game.pos.hply < MAX_GAME_PLY && game.pos.is_legal(move);
}

OUTCOME on_move(char** t, int&, PARSE_STATE& st) {
    u32 move = move_pattern(t[0]);
    if (!move) {
        print("Error (unknown command): %s\n", t[0]);
        return GO_ON;
    }
    st.move_entered = true;
    if (game.pos.hply >= MAX_GAME_PLY) {
        // the history has no room for more moves of the game
        print("Error (game too long, %d half-moves): %s\n", MAX_GAME_PLY, t[0]);
        return GO_ON;
    }
    if (!game.pos.is_legal(move)) {
        print("Illegal move: %s\n", t[0]);
        return GO_ON;
    }
    // a move the engine ponders on is no change: it may be the expected one
    if (!search_run.chess_clock.pondering) control::game_changed();
    game.pos.do_move(move);
    st.entered = move;
    st.play_now = true;
    return GO_ON;
}

OUTCOME on_undo(char**, int&, PARSE_STATE&) {
    control::game_changed();
    // below the set-up position there is nothing of this game to take back
    if (game.pos.hply > setup_hply()) game.pos.undo_move();
    return GO_ON;
}

OUTCOME on_remove(char**, int&, PARSE_STATE&) {
    control::game_changed();
    for (int k = 0; k < 2; k++)
        if (game.pos.hply > setup_hply()) game.pos.undo_move();
    return GO_ON;
}
OUTCOME on_history(char**, int&, PARSE_STATE&) {
    for (int i = setup_hply(); i < game.pos.hply; i++) {
        const HIST_STACK& h = game.pos.hstack[i];
        char text[16];
        mov_str(h.move, text);
        print("%d. %s cst=%d ep=%c%c fif=%d chk=%d hkey 0x%016llx\n", i, text, h.castle,
              file_name[file_of(h.epsquare) & 7], rank_name[rank_of(h.epsquare) & 7], h.fifty, h.checks,
              (unsigned long long)h.hash_key);
    }
    return GO_ON;
}

OUTCOME on_moves(char**, int&, PARSE_STATE&) {
    game.pos.print_allmoves();
    return GO_ON;
}

// Moves typed by the user or sent by the front end, take-backs and the
// listings of the game and of the legal moves.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "board/searcher.h"
#include "driver/interp.h"

int setup_hply() {
    // read back from the set-up text, so every set_board (also those of the
    // test commands) moves the floor
    const char* p = HIST_STACK::start_fen;
    int fields = 0;
    char side = 'w';
    long number = 1;
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        if (fields == 1) side = *p;
        if (fields == 5) number = strtol(p, nullptr, 10);
        fields++;
        while (*p && *p != ' ') p++;
    }
    long h = 2 * (number - 1) + (side == 'b' || side == 'B');
    return h < 0 ? 0 : h > MAX_GAME_PLY ? MAX_GAME_PLY : int(h);
}

// from/to/promotion of a coordinate move, or 0 when the text is none
static u32 move_pattern(char* text) {
    const size_t len = strlen(text);
    for (size_t k = 0; k < len && k <= 4; k += 2) text[k] = char(tolower((unsigned char)text[k]));
    if (len < 4 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8' || text[2] < 'a' ||
        text[2] > 'h' || text[3] < '1' || text[3] > '8')
        return 0;
    const int from = SQ(text[1] - '1', text[0] - 'a');
    const int to = SQ(text[3] - '1', text[2] - 'a');
    int promote = 0;
    if (len >= 5) {
        const char* types = "qrbn";
        const char* c = strchr(types, text[4]);
        if (c && text[4]) promote = COMBINE(searcher.player, queen + int(c - types));
    }
    return make_move(from, to, 0, 0, promote);
}

OUTCOME on_move(char** t, int&, PARSE_STATE& st) {
    st.move_entered = true;
    u32 move = move_pattern(t[0]);
    if (move && searcher.hply >= MAX_GAME_PLY) {
        // the history has no room for more moves of the game
        print("Error (game too long, %d half-moves): %s\n", MAX_GAME_PLY, t[0]);
        return GO_ON;
    }
    if (move && searcher.is_legal(move)) {
        searcher.do_move(move);
        st.entered = move;
        st.play_now = true;
    } else {
        print("Error (unknown command): %s\n", t[0]);
    }
    return GO_ON;
}

OUTCOME on_undo(char**, int&, PARSE_STATE&) {
    // below the set-up position there is nothing of this game to take back
    if (searcher.hply > setup_hply()) searcher.undo_move();
    return GO_ON;
}

OUTCOME on_remove(char**, int&, PARSE_STATE&) {
    for (int k = 0; k < 2; k++)
        if (searcher.hply > setup_hply()) searcher.undo_move();
    return GO_ON;
}

OUTCOME on_history(char**, int&, PARSE_STATE&) {
    for (int i = setup_hply(); i < searcher.hply; i++) {
        const HIST_STACK& h = searcher.hstack[i];
        char text[16];
        mov_str(h.move, text);
        print("%d. %s cst=%d ep=%c%c fif=%d chk=%d hkey 0x%016llx\n", i, text, h.castle,
              file_name[file_of(h.epsquare) & 7], rank_name[rank_of(h.epsquare) & 7], h.fifty, h.checks,
              (unsigned long long)h.hash_key);
    }
    return GO_ON;
}

OUTCOME on_moves(char**, int&, PARSE_STATE&) {
    searcher.print_allmoves();
    return GO_ON;
}

// When a game is over: the rule decisions on the game position, the cheap
// draw test of the search, and the game record written at the end.
#include <cstring>

#include "base/output.h"
#include "board/searcher.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "search/processor.h"

namespace {
constexpr int MOVES_PER_RECORD_LINE = 8;    // full moves
constexpr int INSUFFICIENT_MATERIAL = 3;    // one minor piece at most
}

static bool side_in_check(const SEARCHER& s, int side) {
    const LIST* k = s.plist[COMBINE(side, king)];
    return k && s.attacks(invert(side), k->sq);
}

int SEARCHER::print_result(bool print_it) {
    bool has_legal = false;
    pstack->count = 0;
    gen_all();
    for (int i = 0; i < pstack->count && !has_legal; i++) {
        const u32 move = pstack->move_st[i];
        const int mover = player;
        do_move(move);
        has_legal = !side_in_check(*this, mover);
        undo_move();
    }

    const char* line = nullptr;
    int code = 0;
    if (has_legal) {
        // only positions since the set-up belong to this game
        const int low = std::max(hply - fifty, setup_hply());
        int repeats = 0;
        for (int i = hply - 2; i >= low && i >= 0 && hply > 1; i -= 2)
            if (hstack[i].hash_key == hash_key) repeats++;
        if (repeats >= 2) {
            line = "1/2-1/2 {Draw by repetition}\n";
            code = 3;
        } else if (fifty >= FIFTY_MOVE_LIMIT) {
            line = "1/2-1/2 {Draw by fifty move rule}\n";
            code = 3;
        } else if (!pawn_c[white] && !pawn_c[black] &&
                   piece_c[white] + piece_c[black] <= INSUFFICIENT_MATERIAL) {
            line = "1/2-1/2 {Draw by insufficent material}\n";
            code = 3;
        }
    } else if (!side_in_check(*this, player)) {
        // asked of the board rather than of the last history record, which a
        // position set up from FEN does not have
        line = "1/2-1/2 {Stalemate}\n";
        code = 3;
    } else if (player == black) {
        line = "1-0 {White mates}\n";
        code = 1;
    } else {
        line = "0-1 {Black mates}\n";
        code = 2;
    }
    if (print_it && line) print("%s", line);
    return code;
}

void SEARCHER::print_game() const {
    print_log("\n[FEN \"%s\"]\n", HIST_STACK::start_fen);
    const int first = setup_hply();
    for (int i = first; i < hply; i++) {
        if (i % (2 * MOVES_PER_RECORD_LINE) == 0) print_log("\n");
        else if (i == first) print_log("\n");
        if (i % 2 == 0) print_log("%d.", i / 2 + 1);
        else if (i == first) print_log("%d...", i / 2 + 1);
        char text[16];
        mov_strx(hstack[i].move, text);
        print_log("%s ", text);
    }
    print_log("\n\n");
}

OUTCOME on_result(char** t, int& used, PARSE_STATE&) {
    control::game_changed();
    used = rest_of(t) + 1;
    const char* r = t[1] ? t[1] : "";
    if (!strcmp(r, "1-0")) game.result = 1;
    else if (!strcmp(r, "0-1")) game.result = 2;
    else if (!strcmp(r, "1/2-1/2")) game.result = 3;
    else game.result = 0;
    searcher.print_game();
    return GO_ON;
}

GAME game;

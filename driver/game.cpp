// When a game is over: the rule decisions on the game position, the cheap
// draw test of the search, and the game record written at the end.
#include <cstring>

#include "base/output.h"
#include "search/thread.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "search/processor.h"

namespace {
constexpr int MOVES_PER_RECORD_LINE = 8;    // full moves
constexpr int INSUFFICIENT_MATERIAL = 3;    // one minor piece at most
}

static bool side_in_check(const POSITION& p, int side) {
    const LIST* k = p.plist[COMBINE(side, king)];
    return k && p.attacks(invert(side), k->sq);
}

int print_result(POSITION& p, bool print_it) {
    bool has_legal = false;
    u32 moves[MAX_MOVES];
    const u32* const end = p.gen_all(moves);
    for (const u32* m = moves; m != end && !has_legal; m++) {
        const int mover = p.player;
        p.do_move(*m);
        has_legal = !side_in_check(p, mover);
        p.undo_move();
    }

    const char* line = nullptr;
    int code = 0;
    if (has_legal) {
        // only positions since the set-up belong to this game
        const int low = std::max(p.hply - p.fifty, setup_hply());
        int repeats = 0;
        for (int i = p.hply - 2; i >= low && i >= 0 && p.hply > 1; i -= 2)
            if (p.hstack[i].hash_key == p.hash_key) repeats++;
        if (repeats >= 2) {
            line = "1/2-1/2 {Draw by repetition}\n";
            code = 3;
        } else if (p.fifty >= FIFTY_MOVE_LIMIT) {
            line = "1/2-1/2 {Draw by fifty move rule}\n";
            code = 3;
        } else if (!p.pawn_c[white] && !p.pawn_c[black] &&
                   p.piece_c[white] + p.piece_c[black] <= INSUFFICIENT_MATERIAL) {
            line = "1/2-1/2 {Draw by insufficent material}\n";
            code = 3;
        }
    } else if (!side_in_check(p, p.player)) {
        // asked of the board rather than of the last history record, which a
        // position set up from FEN does not have
        line = "1/2-1/2 {Stalemate}\n";
        code = 3;
    } else if (p.player == black) {
        line = "1-0 {White mates}\n";
        code = 1;
    } else {
        line = "0-1 {Black mates}\n";
        code = 2;
    }
    if (print_it && line) print("%s", line);
    return code;
}

void print_game(const POSITION& p) {
    print_log("\n[FEN \"%s\"]\n", HIST_STACK::start_fen);
    const int first = setup_hply();
    for (int i = first; i < p.hply; i++) {
        if (i % (2 * MOVES_PER_RECORD_LINE) == 0) print_log("\n");
        else if (i == first) print_log("\n");
        if (i % 2 == 0) print_log("%d.", i / 2 + 1);
        else if (i == first) print_log("%d...", i / 2 + 1);
        char text[16];
        mov_strx(p.hstack[i].move, text);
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
    print_game(searcher.pos);
    return GO_ON;
}

GAME game;

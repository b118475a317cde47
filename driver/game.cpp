// When a game is over: the rule decisions on the game position, the cheap
// draw test of the search, and the game record written at the end.
#include <cstring>

#include "base/output.h"
#include "search/thread.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "search/clock.h"
#include "search/hash.h"
#include "search/processor.h"
#include "search/run.h"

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
    print_game(game.pos);
    return GO_ON;
}

void start_new_game() {
    PROCESSOR::clear_hash_tables();
    game.new_board();
    game.result = 0;
}

bool setup_acceptable(const char* fen) {
    // the set-up text is kept in a 128-character record
    return strlen(fen) < sizeof HIST_STACK::start_fen && POSITION::fen_ok(fen) && fen_hply(fen) >= 0;
}

void ponder_hit_budget() {
    CHESS_CLOCK& clock = search_run.chess_clock;
    clock.infinite = 0;
    clock.set_stime(game.pos.hply);
    clock.search_time += int((get_time() - search_run.start_time) * 0.5);
}

u32 expected_reply(u32 played) {
    if (!played) return 0;
    const STACK& root = main_searcher->stack[0];
    u32 reply = root.pv_length >= 2 && root.pv[0] == played ? root.pv[1] : 0;
    if (!reply) {
        // a search stopped on a fail high keeps the move alone; the table
        // still knows the reply of the line before
        int score = 0, mate_threat = 0, singular = 0, depth = 0;
        if (main_searcher->probe_hash(game.pos.player, game.pos.hash_key, 0, 0, score, reply, -MATE_SCORE, MATE_SCORE,
                                mate_threat, singular, depth, false) == HASH_MISS)
            reply = 0;
    }
    // read on the game position: a stopped search leaves its own board
    // wherever it was
    u32 legal = reply;
    return reply && game.pos.is_legal(legal) && legal == reply ? reply : 0;
}

void GAME::to_root() {
    SEARCHER::first_search = 1;
    SEARCHER::last_book_move = pos.hply;
}

GAME game;

// When the engine thinks and what it does with the outcome: its own moves,
// pondering on the opponent's time, and the endless analysis.
#include "board/searcher.h"
#include "driver/commands.h"
#include "driver/interp.h"
#include "driver/io.h"

namespace {
constexpr int RESIGN_AFTER = 3;   // consecutive hopeless scores
}

OUTCOME on_move_now(char**, int&, PARSE_STATE&) {
    SEARCHER::abort_search = 1;
    return GO_ON;
}

OUTCOME on_stat(char**, int&, PARSE_STATE&) {
    // only a running search has a status to report
    if (!in_search_poll || SEARCHER::abort_search || !main_searcher) return GO_ON;
    const STACK& root = main_searcher->stack[0];
    char text[16];
    mov_str(root.current_move, text);
    print("stat01: %d %lld %d %d %d %s\n", (get_time() - SEARCHER::start_time) / 10,
          (long long)main_searcher->nodes, SEARCHER::search_depth, root.count - root.current_index - 1,
          root.count, text);
    return GO_ON;
}

OUTCOME on_hard(char**, int&, PARSE_STATE&) {
    ponder = 1;
    return GO_ON;
}

OUTCOME on_easy(char**, int&, PARSE_STATE&) {
    ponder = 0;
    return GO_ON;
}

OUTCOME on_exit(char**, int&, PARSE_STATE&) {
    SEARCHER::analysis_mode = 0;
    if (SEARCHER::chess_clock.infinite) return RETURN_FALSE;
    return GO_ON;
}

OUTCOME on_analyze(char**, int&, PARSE_STATE& st) {
    SEARCHER::analysis_mode = 1;
    st.play_now = true;
    return GO_ON;
}

bool ponder_rule(u32 entered) {
    CHESS_CLOCK& clock = SEARCHER::chess_clock;
    clock.pondering = 0;
    // still searching for the opponent's likely move: stop, search the real one
    if (!clock.infinite) return false;
    if (entered != SEARCHER::expected_move) {
        print("ponder miss\n");
        return false;
    }
    print("ponder hit\n");
    clock.infinite = 0;
    clock.set_stime(searcher.hply);
    // the pondering time counts against both budgets; half of it is a bonus
    clock.search_time += int((get_time() - SEARCHER::start_time) * 0.5);
    return true;
}

// The game position never searches: every search runs on a copy of it.
static u32 think() {
    main_searcher->COPY(&searcher);
    return main_searcher->find_best();
}

// After the engine's move: think on the opponent's time. Returns the
// engine's next move when the opponent played the expected move (a ponder
// hit turns the ponder search into the engine's own), otherwise 0.
// The reply the transposition table keeps for the game position, when it is
// legal there, or 0.
static u32 table_reply() {
    int score = 0, mate_threat = 0, singular = 0, h_depth = 0;
    u32 move = 0;
    if (searcher.probe_hash(searcher.player, searcher.hash_key, 0, 0, score, move, -MATE_SCORE, MATE_SCORE,
                            mate_threat, singular, h_depth, false) == HASH_MISS || !move)
        return 0;
    u32 legal = move;
    return searcher.is_legal(legal) && legal == move ? move : 0;
}

static u32 ponder_search() {
    CHESS_CLOCK& clock = SEARCHER::chess_clock;
    clock.pondering = 1;
    u32 expected = 0;
    const STACK& root = main_searcher->stack[0];
    if (root.pv_length >= 2) {
        expected = root.pv[1];
    } else if (root.pv_length == 1 && (expected = table_reply())) {
        // a search stopped on a fail high keeps the move alone; the table
        // still knows the reply of the line before
    } else {
        print("Pondering for opponent's move ...\n");
        expected = think();
        // the opponent's move came in during that search
        if (!clock.pondering) return 0;
    }
    if (!expected) {
        clock.pondering = 0;
        return 0;
    }
    char text[16];
    mov_str(expected, text);
    print("pondering after move [%s]\n", text);
    clock.infinite = 1;
    SEARCHER::expected_move = expected;
    main_searcher->COPY(&searcher);
    main_searcher->do_move(expected);
    const u32 move = main_searcher->find_best();
    if (!clock.infinite) return move;
    clock.infinite = 0;
    // stopped by something other than the opponent's move ("?", "exit")
    clock.pondering = 0;
    return 0;
}

void move_loop() {
    for (;;) {
        result = searcher.print_result(true);
        if (result) return;
        if (searcher.hply >= MAX_GAME_PLY) {
            print("Error (game too long, %d half-moves): no move\n", MAX_GAME_PLY);
            return;
        }
        u32 move = think();
        for (;;) {
            // a command during the search may have changed whose turn it is
            if (SEARCHER::korvane != searcher.player || !move) return;
            searcher.do_move(move);

            // negated in a wider type: the threshold is the user's, INT_MIN included
            if (i64(SEARCHER::root_score) < -i64(SEARCHER::resign_value)) {
                if (++SEARCHER::resign_count == RESIGN_AFTER) {
                    print("resign\n");
                    return;
                }
            } else {
                SEARCHER::resign_count = 0;
            }

            result = searcher.print_result(false);
            if (result == 3) print("offer draw\n");
            char text[16];
            mov_strx(move, text);
            print_log("<%012d>", get_time() - korvane_start_time);
            print("move %s\n", text);
            if (result) {
                searcher.print_result(true);
                return;
            }
            if (!ponder) return;
            move = ponder_search();
            if (!move) break;
        }
        // the opponent's move has been made: is it our turn again?
        if (SEARCHER::korvane != searcher.player) return;
    }
}

bool analysis_loop() {
    CHESS_CLOCK& clock = SEARCHER::chess_clock;
    for (;;) {
        clock.infinite = 1;
        think();
        clock.infinite = 0;
        if (!SEARCHER::abort_search) {
            // ended by itself (depth limit, book, a single move): wait
            SEARCHER::abort_search = 1;
            return true;
        }
        if (!SEARCHER::analysis_mode) return false;   // "exit"
        if (input_ended) return true;
        // stopped by a command that changed the position, or by "?": again
    }
}

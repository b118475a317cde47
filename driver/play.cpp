// When the engine thinks and what it does with the outcome: its own moves,
// pondering on the opponent's time, and the endless analysis.
#include "board/searcher.h"
#include "driver/commands.h"
#include "driver/interp.h"
#include "driver/io.h"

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

void move_loop() {
    result = searcher.print_result(true);
    if (result) return;
    // thinking joins here once the root search exists
}

bool analysis_loop() { return false; }

// When the engine thinks and what it does with the outcome: its own moves,
// pondering on the opponent's time, and the endless analysis.
#include <cctype>

#include "base/output.h"
#include "search/run.h"
#include "search/thread.h"
#include "driver/commands.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "driver/io.h"
#include "driver/settings.h"
#include "search/clock.h"
#include "search/processor.h"

namespace {
constexpr int RESIGN_AFTER = 3;   // consecutive hopeless scores
}

OUTCOME on_move_now(char**, int&, PARSE_STATE&) {
    search_run.abort_search = 1;
    return GO_ON;
}

OUTCOME on_stat(char** t, int&, PARSE_STATE&) {
    // it came behind the commands that start a search: that search answers it
    if (!in_search_poll && start_pending()) {
        control::hand_to_next_search(t[0]);
        return GO_ON;
    }
    // a running search of the engine's own has a status; analysis always has
    // one, the final figures once its search has ended
    const bool searching = in_search_poll && !stop_ordered();
    if (!searching && !SEARCHER::analysis_mode) return GO_ON;
    const SEARCH_PROGRESS& s = search_run.progress;
    const int elapsed = searching || s.running ? get_time() - search_run.start_time : s.elapsed.load();
    char text[16] = "";
    const u32 move = s.move;
    if (move) mov_str(move, text);
    print("stat01: %d %llu %d %d %d %s\n", elapsed / 10, (unsigned long long)s.nodes.load(), s.depth.load(),
          s.moves_left.load(), s.move_count.load(), text);
    return GO_ON;
}

OUTCOME on_hard(char**, int&, PARSE_STATE&) {
    game.ponder = 1;
    return GO_ON;
}

OUTCOME on_easy(char**, int&, PARSE_STATE&) {
    game.ponder = 0;
    return GO_ON;
}

OUTCOME on_exit(char**, int&, PARSE_STATE&) {
    SEARCHER::analysis_mode = 0;
    if (search_run.chess_clock.infinite) return RETURN_FALSE;
    return GO_ON;
}

OUTCOME on_analyze(char**, int&, PARSE_STATE& st) {
    SEARCHER::analysis_mode = 1;
    st.play_now = true;
    return GO_ON;
}

bool ponder_rule(u32 entered) {
    CHESS_CLOCK& clock = search_run.chess_clock;
    clock.pondering = 0;
    // still searching for the opponent's likely move: stop, search the real one
    if (!clock.infinite) return false;
    if (entered != game.expected_move) {
        print("ponder miss\n");
        return false;
    }
    print("ponder hit\n");
    ponder_hit_budget();
    return true;
}

namespace {
// what a search stopped for waiting commands goes on with once they have run
enum RESUME { NOTHING, OWN_TURN, PONDER, ANALYSIS };
RESUME resume = NOTHING;
u64 resume_game = 0;      // the game position it belongs to
u64 resume_changes = 0;   // and the changes of the game until then

void resume_later(RESUME what) {
    resume = what;
    resume_game = control::game_fingerprint(game.pos);
    resume_changes = control::changes();
}
}  // namespace

void start_later() {
    if (SEARCHER::analysis_mode) resume_later(ANALYSIS);
    else if (game.plays(game.pos.player)) resume_later(OWN_TURN);
}

bool start_pending() { return resume != NOTHING; }

// The game position never searches: every search runs on a copy of it.
static u32 think(const SEARCH_LIMITS& limits = SEARCH_LIMITS()) {
    main_searcher->set_root(game.pos);
    control::search_starts(main_searcher->pos);
    // a change of the game waits in the queue: it comes first
    if (control::stale()) {
        search_run.abort_search = 1;
        return 0;
    }
    return run_search(*main_searcher, limits);
}
// After the engine's move: think on the opponent's time. Returns the
// engine's next move when the opponent played the expected move (a ponder
// hit turns the ponder search into the engine's own), otherwise 0.
static u32 ponder_search() {
    CHESS_CLOCK& clock = search_run.chess_clock;
    clock.pondering = 1;
    u32 expected = game.pos.hply > 0 ? expected_reply(game.pos.hstack[game.pos.hply - 1].move) : 0;
    if (!expected) {
        print("Pondering for opponent's move ...\n");
        expected = think();
        // the opponent's move came in during that search, or the game changed
        if (!clock.pondering) return 0;
        if (control::stale()) {
            clock.pondering = 0;
            return 0;
        }
    }
    if (!expected) {
        clock.pondering = 0;
        return 0;
    }
    char text[16];
    mov_str(expected, text);
    print("pondering after move [%s]\n", text);
    clock.infinite = 1;
    game.expected_move = expected;
    main_searcher->set_root(game.pos);
    main_searcher->pos.do_move(expected);
    // a ponder hit makes the game position the one searched here
    control::search_starts(main_searcher->pos);
    const u32 move = control::stale() ? 0 : run_search(*main_searcher);
    if (!clock.infinite) return move;
    clock.infinite = 0;
    // stopped by something other than the opponent's move ("?", "exit")
    clock.pondering = 0;
    return 0;
}

// The engine's move, announced when nothing changed the game meanwhile.
// False ends the move loop.
static bool announce(u32 move) {
    if (!game.plays(game.pos.player) || !control::may_announce(move)) return false;
    game.pos.do_move(move);

    // negated in a wider type: the threshold is the user's, INT_MIN included
    if (i64(search_run.root_score) < -i64(game.resign_value)) {
        if (++game.resign_count == RESIGN_AFTER) {
            print("resign\n");
            return false;
        }
    } else {
        game.resign_count = 0;
    }

    game.result = print_result(game.pos, false);
    if (game.result == 3) print("offer draw\n");
    char text[16];
    mov_strx(move, text);
    // front ends parse the promotion letter in lower case only; O-O stays
    if (text[0] != 'O')
        for (char* c = text; *c; c++) *c = char(tolower((unsigned char)*c));
    print_log("<%012d>", get_time() - korvane_start_time);
    print("move %s\n", text);
    if (game.result) {
        print_result(game.pos, true);
        return false;
    }
    return true;
}

// Pondering after the engine's move, until it ends with the engine to move
// again (true) or with nothing more to do.
static bool ponder_loop() {
    for (;;) {
        if (!game.ponder) return false;
        // waiting commands run first; the pondering follows them
        if (control::has_deferred()) {
            resume_later(PONDER);
            return false;
        }
        const u32 move = ponder_search();
        if (!move) return !control::stale();
        if (!announce(move)) return false;
    }
}

static void play(bool pondering_first) {
    resume = NOTHING;
    for (;;) {
        if (!pondering_first) {
            game.result = print_result(game.pos, true);
            if (game.result) return;
            if (game.pos.hply >= MAX_GAME_PLY) {
                print("Error (game too long, %d half-moves): no move\n", MAX_GAME_PLY);
                return;
            }
            if (!announce(think())) return;
        }
        pondering_first = false;
        if (!ponder_loop()) return;
        // the opponent's move has been made: is it our turn again?
        if (!game.plays(game.pos.player)) return;
        if (control::has_deferred()) {
            resume_later(OWN_TURN);
            return;
        }
    }
}

void move_loop() { play(false); }

bool analysis_loop() {
    resume = NOTHING;
    CHESS_CLOCK& clock = search_run.chess_clock;
    for (;;) {
        clock.infinite = 1;
        SEARCH_LIMITS limits;
        limits.multi_pv = multi_pv;
        restrict_analysis_root(limits);
        think(limits);
        clock.infinite = 0;
        if (!search_run.abort_search) {
            // ended by itself (depth limit, a single move, mate): wait
            search_run.abort_search = 1;
            return true;
        }
        if (!SEARCHER::analysis_mode) return false;   // "exit"
        if (input_ended || quit_requested) return true;
        // stopped by a command that changed the position, or by "?": again,
        // after the commands that wait
        if (control::has_deferred()) {
            resume_later(ANALYSIS);
            return true;
        }
    }
}

bool run_waiting_commands() {
    while (control::has_deferred() || resume != NOTHING) {
        if (!control::run_deferred(parse_line)) return false;
        if (control::has_deferred()) continue;
        const RESUME what = resume;
        resume = NOTHING;
        // a change of the game since then cancels the engine's plans for it;
        // the analysis follows the game wherever it went
        if (what == ANALYSIS) {
            if (SEARCHER::analysis_mode && !game.result && !input_ended && !quit_requested) analysis_loop();
            continue;
        }
        if (control::changes() != resume_changes || game.result || input_ended || quit_requested ||
            control::game_fingerprint(game.pos) != resume_game)
            continue;
        if (what == OWN_TURN && game.plays(game.pos.player)) play(false);
        else if (what == PONDER && game.plays(game.pos.opponent)) play(true);
    }
    // kept for a search that did not come, or did not poll
    return control::run_handed(parse_line);
}

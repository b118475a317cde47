// The measuring commands: "bench" (the signature commits quote, and the
// speed), "perft" with each root move's count, and the board for "d".
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "book/probe.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/io.h"
#include "driver/settings.h"
#include "eval/bitbase.h"
#include "eval/nnue/nnue.h"
#include "eval/weights.h"
#include "search/hash.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/run.h"
#include "search/syzygy.h"
#include "smp/thread.h"

namespace {

// Every seventh position of tests/data/bench-positions.epd, as "runsearch"
// sets them up: the four fields that place the men, no move counters.
const char* const bench_positions[] = {
#include "driver/bench_positions.inc"
};

// the tables of an empty korvane.ini would be too small to measure with
constexpr int BENCH_HT_MB = 16, BENCH_EHT_MB = 4, BENCH_PHT_MB = 2;

struct TOTALS {
    u64 nodes = 0;
    long long ms = 0;
};
TOTALS totals;

void quiet_line(const PV_REPORT&) {}
void quiet_root_move(u32, int, int) {}
void add_up(const SEARCH_SUMMARY& s) {
    totals.nodes += s.nodes;
    totals.ms += s.time_ms;
}
void quiet_no_moves() {}
const SEARCH_REPORTER bench_reporter = {quiet_line, quiet_root_move, add_up, quiet_no_moves};

// Everything a bench changes, taken at its start and put back at its end,
// so that the game and the user's settings go on as before.
struct SAVED {
    std::string fen = HIST_STACK::start_fen;
    std::vector<u32> moves;
    int first_search = SEARCHER::first_search, last_book_move = SEARCHER::last_book_move;
    int style = SEARCHER::pv_print_style;
    CHESS_CLOCK clock = search_run.chess_clock;
    int multi_pv = search_run.multi_pv;
    SEARCH_PARAMS params = search_params;
    SYZYGY_SETTINGS syzygy = syzygy_settings;
    int egbb = egbb_is_loaded;
    bool book = book_loaded, nnue = nnue_is_on();
    std::string weights;   // the terms as text, when not the built-in ones
    int threads = PROCESSOR::n_processors;
    u32 tt = PROCESSOR::hash_tab_mask + 1, pawn = PROCESSOR::pawn_hash_tab_mask + 1,
        eval = PROCESSOR::eval_hash_tab_mask + 1;

    SAVED() {
        for (int i = setup_hply(); i < game.pos.hply; i++) moves.push_back(game.pos.hstack[i].move);
        if (strcmp(weights_source(), "default")) {
            char* text = nullptr;
            size_t size = 0;
            if (FILE* f = open_memstream(&text, &size)) {
                weights_write(f);
                fclose(f);
                weights = std::string(text, size);
            }
            free(text);
        }
    }
    void restore() const {
        if (!weights.empty()) weights_parse(weights, "the weights before bench");
        if (nnue) nnue_set_on(true);
        book_loaded = book;
        egbb_is_loaded = egbb;
        syzygy_settings = syzygy;
        search_params = params;
        search_run.multi_pv = multi_pv;
        search_run.chess_clock = clock;
        SEARCHER::pv_print_style = style;
        processors[0]->reset_hash_tab(tt);
        processors[0]->reset_pawn_hash_tab(pawn);
        processors[0]->reset_eval_hash_tab(eval);
        if (threads != 1) init_smp(threads);
        PROCESSOR::clear_hash_tables();
        game.set_board(fen.c_str());
        for (u32 m : moves) game.pos.do_move(m);
        SEARCHER::first_search = first_search;
        SEARCHER::last_book_move = last_book_move;
    }
};

}  // namespace

u64 cmd_bench(int depth) {
    const SAVED saved;
    // the settings of an empty korvane.ini, one thread, fixed tables, no
    // book, bitbases, Syzygy tables or net: the same count on every machine
    if (saved.threads != 1) init_smp(1);
    processors[0]->reset_hash_tab(hash_entries(BENCH_HT_MB, 2 * 16));
    processors[0]->reset_eval_hash_tab(hash_entries(BENCH_EHT_MB, 8));
    processors[0]->reset_pawn_hash_tab(hash_entries(BENCH_PHT_MB, 24));
    search_params = SEARCH_PARAMS{};
    syzygy_settings.probe_limit = 0;
    egbb_is_loaded = 0;
    book_loaded = false;
    if (saved.nnue) nnue_set_on(false);
    if (!saved.weights.empty()) weights_reset();
    search_run.chess_clock = CHESS_CLOCK{};
    search_run.chess_clock.max_sd = depth;
    search_run.multi_pv = 1;
    search_run.search_moves_count = 0;
    SEARCHER::pv_print_style = 1;
    totals = TOTALS();

    const bool whole = run_long_command("bench", [] {
        for (const char* fen : bench_positions) {
            if (*long_command_stop()) break;
            game.set_board(fen);
            PROCESSOR::clear_hash_tables();
            main_searcher->set_root(game.pos);
            main_searcher->find_best(bench_reporter);
        }
    });
    const TOTALS result = totals;
    saved.restore();
    if (!whole) return 0;
    send_line("Bench: %llu", (unsigned long long)result.nodes);
    send_line("positions %d, depth %d, time %.2f s, nps %llu", int(sizeof bench_positions / sizeof *bench_positions),
              depth, result.ms / 1000.0,
              (unsigned long long)(result.ms > 0 ? result.nodes * 1000 / u64(result.ms) : 0));
    return result.nodes;
}

namespace {
u64 perft_split(int depth) {
    const std::atomic<int>* stop = &search_run.abort_search;
    const long long start = get_time();
    u64 total = 0;
    u32 moves[MAX_MOVES];
    const u32* const end = game.pos.gen_all(moves);
    char text[16];
    // counted on the root searcher, a copy of the game position
    SEARCHER& s = *main_searcher;
    s.set_root(game.pos);
    for (const u32* m = moves; m != end; m++) {
        s.PUSH_MOVE(*m);
        const bool legal = !s.pos.attacks(s.pos.player, s.pos.plist[COMBINE(s.pos.opponent, king)]->sq);
        u64 n = 0;
        if (legal) n = depth > 1 ? s.perft(depth - 1, false, stop) : 1;
        s.POP_MOVE();
        if (*stop) return 0;
        if (!legal) continue;
        mov_strx(*m, text);
        for (char* p = text; *p; p++) *p = char(tolower((unsigned char)*p));
        send_line("%s: %llu", text, (unsigned long long)n);
        total += n;
    }
    const long long ms = get_time() - start;
    send_line("%s", "");
    send_line("Nodes searched: %llu", (unsigned long long)total);
    send_line("time %.2f s, nps %llu", ms / 1000.0, (unsigned long long)(ms > 0 ? total * 1000 / u64(ms) : 0));
    return total;
}
}  // namespace

u64 cmd_perft_split(int depth) {
    u64 total = 0;
    run_long_command("perft", [&] { total = perft_split(depth); });
    return total;
}

void show_board() {
    char fen[128];
    game.pos.get_fen(fen);
    send_line("%s", "");
    const char* p = fen;
    for (int rank = 0; rank < 8; rank++) {
        std::string line = "\t";
        for (; *p && *p != '/' && *p != ' '; p++)
            if (*p >= '1' && *p <= '8') line.append(size_t(*p - '0'), piece_name[0]);
            else line += *p;
        if (*p == '/') p++;
        send_line("%s", line.c_str());
    }
    send_line("%s", fen);
}

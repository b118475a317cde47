// Tactical suite runner: searches every EPD position for a fixed time and
// counts the positions whose best move ("bm") the search plays, or whose
// avoid move ("am") it avoids. Built against the engine's library by solve.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/attack.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "search/clock.h"
#include "search/hash.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/run.h"

namespace {

// Operands of opcode `op`, split at spaces, up to the next semicolon: " bm Nf3 Nd4; id 7;" with
// "bm" gives Nf3 and Nd4. The spaces put around `op` keep it from matching inside a longer word;
// an absent opcode gives an empty list.
std::vector<std::string> words_after(const std::string& line, const std::string& op) {
    std::vector<std::string> out;
    size_t p = line.find(" " + op + " ");
    if (p == std::string::npos) return out;
    p += op.size() + 2;
    const size_t end = line.find(';', p);
    std::string list = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') i++;
        size_t j = i;
        while (j < list.size() && list[j] != ' ') j++;
        // Trailing spaces leave i and j both at the end, which must not add an empty word.
        if (j > i) out.push_back(list.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: solve <epd file> <seconds per position> [hash MB]\n");
        return 1;
    }
    FILE* f = fopen(argv[1], "r");
    if (!f) {
        fprintf(stderr, "solve: cannot open %s\n", argv[1]);
        return 1;
    }
    const double secs = atof(argv[2]);
    initmagicmoves();
    init_in_between();
    init_processors();
    cmd_ht(argc > 3 ? atoi(argv[3]) : 64);
    pre_calculate();
    SEARCHER::pv_print_style = 1;
    // Seconds become whole milliseconds: 0.5 gives 500.
    search_run.chess_clock.max_st = int(secs * 1000);
    search_run.chess_clock.max_sd = 64;

    int total = 0, solved = 0;
    char buf[1024];
    const auto start = std::chrono::steady_clock::now();
    while (fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        char fen[256] = "";
        char a[128], b[8], c[8], d[8];
        if (sscanf(buf, "%127s %7s %7s %7s", a, b, c, d) != 4) continue;
        snprintf(fen, sizeof fen, "%s %s %s %s", a, b, c, d);
        const std::vector<std::string> bm = words_after(line, "bm"), am = words_after(line, "am");
        // With neither opcode there is nothing to judge, so the line is left out of the total.
        if (bm.empty() && am.empty()) continue;
        game.set_board(fen);
        // Turns a move's text into its move word in the current game position, or 0 when san_mov
        // does not accept it.
        auto legal = [&](const std::string& san) {
            u32 m = 0;
            char text[32];
            snprintf(text, sizeof text, "%s", san.c_str());
            return game.pos.san_mov(m, text) ? m : 0u;
        };
        // Results left from the previous position would make the outcome depend on the order of
        // the file.
        PROCESSOR::clear_hash_tables();
        main_searcher->set_root(game.pos);
        const u32 played = main_searcher->find_best(silent_reporter);
        // With bm moves ok starts false and one match sets it; with am alone it starts true. A
        // played am move then clears it, so when both are given the move must match a bm and no
        // am.
        bool ok = bm.empty();
        for (auto& s : bm) ok |= legal(s) == played;
        for (auto& s : am) ok &= legal(s) != played;
        total++;
        solved += ok;
        char mv[16];
        mov_str(played, mv);
        const size_t id = line.find("id ");
        // The id text runs to the end of the line and brings along the newline fgets stored;
        // without an id one is added.
        printf("%-4s %-10s %s", ok ? "ok" : "--", mv, id == std::string::npos ? "\n" : line.substr(id).c_str());
        fflush(stdout);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("solved %d of %d at %.2f s per position (%.0f s)\n", solved, total, secs, wall);
    return 0;
}

// "score" and "runeval": the static evaluation of the game position, and the
// colour-symmetry check of the evaluation over an EPD file.
#include <cstdio>
#include <cstring>

#include "board/searcher.h"
#include "base/output.h"
#include "eval/eval.h"

namespace {

// the first four fields of an EPD line; false when it has fewer
bool epd_fields(char* line, char* fields[4]) {
    char* save = nullptr;
    int n = 0;
    for (char* t = strtok_r(line, " =\n\r\t", &save); t && n < 4; t = strtok_r(nullptr, " =\n\r\t", &save))
        fields[n++] = t;
    return n == 4;
}

bool has_kings(const SEARCHER& s) { return s.man_c[wking] == 1 && s.man_c[bking] == 1; }

}  // namespace

void cmd_score(SEARCHER& pos) {
    if (!has_kings(pos)) {
        print("Error (position without both kings): score\n");
        return;
    }
    // a failed probe (no answer for these men) falls back to the evaluation
    int score;
    if (SEARCHER::egbb_is_loaded && pos.all_man_c <= 5 && pos.probe_bitbases(score)) {
        print("bitbase_score = %d\n", score);
        return;
    }
    print("score = %d\n", pos.eval());
}

void cmd_runeval(SEARCHER& pos, const char* file) {
    FILE* fd = file ? fopen(file, "r") : nullptr;
    if (!fd) {
        print("epd file not found!\n");
        return;
    }
    if (SEARCHER::pv_print_style == 1)
        print("\n\t\tNodes     Time      NPS      splits     bad\n\t\t=====     ====      ===      ======     ===\n");
    else
        print("******************************************\n");

    char line[256];
    char* f[4];
    char fen[256];
    for (int n = 1; fgets(line, sizeof(line), fd); n++) {
        const size_t len = strlen(line);
        if (len && line[len - 1] == '\n') line[len - 1] = 0;
        // lines without the four position fields carry no position: skip them
        if (!epd_fields(line, f)) continue;
        snprintf(fen, sizeof(fen), "%s %s %s %s ", f[0], f[1], f[2], f[3]);
        // the board takes any text, pawns on an end rank included, which the
        // evaluation cannot: only what the position checker passes
        if (!SEARCHER::fen_ok(fen)) {
            print("Error (illegal position): line %d\n", n);
            continue;
        }
        pos.set_board(fen);
        if (!has_kings(pos)) continue;
        const int sc = pos.eval();
        pos.mirror();
        const int sc1 = pos.eval();
        if (sc == sc1) {
            print("*%d* %d\n", n, sc);
        } else {
            print("*****WRONG RESULT*****\n");
            print("[ %s ] \nsc = %6d sc1 = %6d\n", fen, sc, sc1);
            print("**********************\n");
        }
    }
    pos.set_board(start_fen);
    fclose(fd);
}

// "score" and "runeval": the static evaluation of the game position, and the
// colour-symmetry check of the evaluation over an EPD file.
#include <cstdio>
#include <cstring>

#include "base/output.h"
#include "board/epd.h"
#include "board/searcher.h"
#include "eval/eval.h"

namespace {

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
    const bool read = walk_epd(file, [&pos](const char* fen, int n) {
        pos.set_board(fen);
        if (!has_kings(pos)) return;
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
    });
    if (read) pos.set_board(start_fen);
}

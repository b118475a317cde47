// "score" and "runeval": the static evaluation of the game position, and the
// colour-symmetry check of the evaluation over an EPD file.
#include <cstdio>
#include <cstring>

#include "base/output.h"
#include "board/epd.h"
#include "eval/bitbase.h"
#include "eval/eval.h"
#include "eval/nnue/nnue.h"

namespace {

bool has_kings(const POSITION& s) { return s.man_c[wking] == 1 && s.man_c[bking] == 1; }

// the evaluation the search uses now
int static_score(const POSITION& pos, EVAL_CACHE& caches, PAWNREC& rec) {
    return nnue_is_on() ? nnue_evaluate(pos) : evaluate(pos, caches, rec);
}

}  // namespace

void cmd_score(const POSITION& pos, EVAL_CACHE& caches) {
    if (!has_kings(pos)) {
        print("Error (position without both kings): score\n");
        return;
    }
    // a failed probe (no answer for these men) falls back to the evaluation
    int score;
    if (egbb_is_loaded && pos.all_man_c <= 5 && probe_bitbases(pos, score)) {
        print("bitbase_score = %d\n", score);
        return;
    }
    PAWNREC rec;
    print("score = %d\n", static_score(pos, caches, rec));
}

bool cmd_runeval(POSITION& pos, EVAL_CACHE& caches, const char* file, bool node_table, const std::atomic<int>* stop) {
    PAWNREC rec;
    const bool read = walk_epd(file, node_table, [&](const char* fen, int n) {
        pos.set_board(fen);
        if (!has_kings(pos)) return;
        const int sc = static_score(pos, caches, rec);
        pos.mirror();
        const int sc1 = static_score(pos, caches, rec);
        if (sc == sc1) {
            print("*%d* %d\n", n, sc);
        } else {
            print("*****WRONG RESULT*****\n");
            print("[ %s ] \nsc = %6d sc1 = %6d\n", fen, sc, sc1);
            print("**********************\n");
        }
    }, stop);
    if (read) pos.set_board(start_fen);
    return read;
}

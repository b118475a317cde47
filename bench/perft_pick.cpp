// Nodes per second of perft through the move picker on one thread: every
// leaf is made and taken back, every node's moves come from get_move.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "board/attack.h"
#include "search/thread.h"

// The optional argument repeats each position. The exit status is the number of positions with a
// wrong node count, so 0 means both matched.
int main(int argc, char** argv) {
    struct RUN {
        const char* name;
        const char* fen;
        int depth;
        u64 expect;
    } runs[] = {
        {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324ull},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690ull},
    };
    const int repeat = argc > 1 ? std::atoi(argv[1]) : 1;
    // The slider databases and in_between hold only zeros until these two calls, so they come
    // before any position is set up.
    initmagicmoves();
    init_in_between();
    auto s = std::make_unique<SEARCHER>();
    int bad = 0;
    for (const auto& r : runs) {
        // The fastest repeat is reported, as it was disturbed least by other load; the huge start
        // value loses to the first run.
        double best = 1e30;
        u64 n = 0;
        for (int i = 0; i < repeat; i++) {
            // Each repeat starts from a fresh board, set up outside the timed part.
            s->set_board(r.fen);
            const auto t0 = std::chrono::steady_clock::now();
            n = s->perft(r.depth, false);
            const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (sec < best) best = sec;
        }
        std::printf("%-9s depth %d  nodes %llu  %.3f s  %.2f Mnps%s\n", r.name, r.depth, (unsigned long long)n, best,
                    double(n) / best / 1e6, n == r.expect ? "" : "  WRONG COUNT");
        bad += n != r.expect;
    }
    return bad;
}

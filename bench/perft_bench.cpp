// Legal-move perft speed: generate all pseudo-legal moves, make each, keep
// it when the mover's king is not attacked, take it back. Every leaf is made
// and taken back (no bulk counting), so the figure measures make/unmake and
// generation together.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "board/attack.h"
#include "search/thread.h"

namespace {

struct RUN {
    const char* name;
    const char* fen;
    int depth;
    long long expected;
};

}  // namespace

int main() {
    initmagicmoves();
    init_in_between();
    auto s = std::make_unique<SEARCHER>();
    const RUN runs[] = {
        {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324LL},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690LL},
    };
    int status = 0;
    for (const RUN& r : runs) {
        s->set_board(r.fen);
        auto t0 = std::chrono::steady_clock::now();
        const long long n = (long long)s->pos.perft_gen_all(r.depth);
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-8s depth %d nodes %lld time %.2f s nodes/s %.0f%s\n", r.name, r.depth, n, sec, n / sec,
                    n == r.expected ? "" : "  WRONG COUNT");
        if (n != r.expected) status = 1;
    }
    return status;
}

// Move-tree count through the search's own picker, so that the count checks
// staged generation, stored-move validation, the legality filter and the
// evasion generator together, not just the generators.
#include <ctime>

#include "search/thread.h"
#include "base/output.h"

namespace {
constexpr int PERFT_MAX_PLY = 62;   // a deeper child is treated as a leaf of nothing

long clock_ms() { return long(std::clock() * 1000.0 / CLOCKS_PER_SEC); }
}  // namespace

u64 SEARCHER::perft(int depth, bool show, const std::atomic<int>* stop) {
    const long start = clock_ms();
    const int start_ply = ply;
    nodes = 0;
    // a depth below 1 counts the moves, as 1 does; held there so that the
    // user's INT_MIN is never decremented
    pstack->depth = depth < 0 ? 0 : depth;
    pstack->gen_status = GenStage::START;
    pstack->hash_move = 0;
    for (;;) {
        const u32 move = get_move();
        if (move) {
            PUSH_MOVE(move);
            pstack->gen_status = GenStage::START;
            pstack->hash_move = 0;
            pstack->depth = (pstack - 1)->depth - 1;
            if (pstack->depth < 1) {
                nodes++;
            } else if (ply <= PERFT_MAX_PLY) {
                if (ply == 1 && show) print(".");
                // looked at where a node above the leaves' parents is entered
                if (pstack->depth == 1 || !stop || !stop->load(std::memory_order_relaxed)) continue;
                while (ply > start_ply) POP_MOVE();
                break;
            }
        }
        // this ply is exhausted
        if (ply == start_ply) break;
        POP_MOVE();
    }
    if (show) {
        const long end = clock_ms();
        print("\nnodes %lld\n", (long long)nodes);
        print("time %.2f sec\n", double(float(end - start) * 0.001f));
    }
    return nodes;
}

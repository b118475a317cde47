// Writes a net of random weights from a seed: the stand-in built-in net
// until a trained one is committed, and a file to try the loader on.
//   random_net FILE [hidden=256] [seed=1]
#include <cstdio>
#include <cstdlib>

#include "eval/nnue/net.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: random_net FILE [hidden=256] [seed=1]\n");
        return 2;
    }
    const int hidden = argc > 2 ? std::atoi(argv[2]) : 256;
    const u64 seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (hidden <= 0 || hidden > NNUE_MAX_HIDDEN || hidden % NNUE_HIDDEN_STEP) {
        std::fprintf(stderr, "random_net: hidden must be a multiple of %d up to %d\n", NNUE_HIDDEN_STEP, NNUE_MAX_HIDDEN);
        return 2;
    }
    NNUE_NET net;
    nnue_random(net, hidden, seed);
    if (!nnue_write_file(argv[1], net)) {
        std::fprintf(stderr, "random_net: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: hidden %d, seed %llu, hash %016llx\n", argv[1], hidden, (unsigned long long)seed,
                (unsigned long long)net.hash);
    return 0;
}

// Checks every position of every table against its moves, through the
// library as the engine loads it: egbb_verify LIBRARY TABLE_DIR [THREADS]
// [STRIDE]. A position's value must be the best of its moves' values
// (captures and promotions probed in the smaller tables, a double step
// with the opponent's en-passant reply), mate and stalemate scored, and
// an illegal placement must get no answer, and every decided value must
// lie in the band the header promises. STRIDE > 1 checks every STRIDE-th
// position only.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "egbb/indexer.h"
#include "egbb/tools/probe_api.h"

using namespace egbb;

constexpr int BAND_LOW = 11600;  // the longest mate, 85 plies

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: egbb_verify LIBRARY TABLE_DIR [THREADS] [STRIDE]\n");
        return 2;
    }
    int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    uint32_t stride = argc > 4 ? uint32_t(std::max(1, std::atoi(argv[4]))) : 1;
    ProbeApi api;
    if (!api.open(argv[1])) {
        std::fprintf(stderr, "egbb_verify: %s\n", api.error.c_str());
        return 1;
    }
    int tables = api.load(argv[2], 4, 1);
    if (tables != int(catalogue().size())) {
        std::fprintf(stderr, "egbb_verify: %d of %zu tables loaded from %s\n", tables, catalogue().size(), argv[2]);
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    std::mutex out;
    uint64_t total = 0, bad_total = 0;
    for (const TableShape& shape : catalogue()) {
        Indexer ix(shape);
        std::atomic<uint64_t> checked{0}, bad{0};
        std::atomic<uint32_t> next{0};
        const uint32_t chunk = 1 << 14;
        auto work = [&] {
            for (uint32_t from; (from = next.fetch_add(chunk)) < ix.size();) {
                uint32_t to = std::min<uint64_t>(uint64_t(from) + chunk, ix.size());
                for (uint32_t i = from; i < to; i++) {
                    if (i % stride) continue;
                    for (int side = 0; side < 2; side++) {
                        Position p;
                        p.n = shape.n;
                        p.side = side;
                        for (int m = 0; m < p.n; m++) p.piece[m] = shape.piece[m];
                        ix.decode(i, p.square);
                        int stored = api(p), expected;
                        if (!is_legal(p)) expected = EGBB_NO_ANSWER;
                        else if (ix.encode(p.square) != i) continue;  // a mirror image
                        else expected = score_from_moves(api, p, false);
                        checked++;
                        int size = stored < 0 ? -stored : stored;
                        bool in_band = stored == EGBB_NO_ANSWER || stored == 0 || (size >= BAND_LOW && size <= EGBB_WIN);
                        if (stored == expected && in_band) continue;
                        if (bad++ < 5) {
                            std::lock_guard<std::mutex> lock(out);
                            std::printf("%s index %u side %d: stored %d, moves give %d\n", shape.name.c_str(), i,
                                        side, stored, expected);
                        }
                    }
                }
            }
        };
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++) pool.emplace_back(work);
        for (auto& t : pool) t.join();
        total += checked;
        bad_total += bad;
        std::printf("%-5s %10llu positions checked, %llu wrong\n", shape.name.c_str(),
                    (unsigned long long)checked.load(), (unsigned long long)bad.load());
        std::fflush(stdout);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("egbb_verify: %llu positions, %llu wrong, %.1fs with %d threads\n", (unsigned long long)total,
                (unsigned long long)bad_total, secs, threads);
    return bad_total ? 1 : 0;
}

// Load time, memory and probe speed of the library as the engine loads it:
// egbb_bench LIBRARY TABLE_DIR [THREADS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "egbb/material.h"
#include "egbb/tools/probe_api.h"

using namespace egbb;

namespace {

// Times the probe library on a fixed-seed set of positions. The positions are built before the
// first memory reading, so neither their cost nor their storage enters the load figures. After
// loading, one untimed pass warms up, then the same list is probed in timed rounds by one thread
// and by several sharing it read-only.
long rss_kib() {
    std::ifstream in("/proc/self/status");
    // atol starts after the six characters of the label, skips the padding and stops at the unit.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: egbb_bench LIBRARY TABLE_DIR [THREADS]\n");
        return 2;
    }
    // Zero, a negative count or text that is no number all become one thread.
    int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    ProbeApi api;
    if (!api.open(argv[1])) {
        std::fprintf(stderr, "egbb_bench: %s\n", api.error.c_str());
        return 1;
    }
    // random legal positions of random tables, either colour the stronger
    std::mt19937 rng(1);
    std::vector<Position> positions;
    const auto& shapes = catalogue();
    while (positions.size() < 1000000) {
        const Position p = random_placement(rng, shapes[rng() % shapes.size()]);
        if (is_legal(p)) positions.push_back(p);
    }
    long before = rss_kib();
    double t0 = now();
    int tables = api.load(argv[2], 4, 1);
    double load_s = now() - t0;
    long after = rss_kib();
    std::printf("tables loaded        %d\n", tables);
    std::printf("load time            %.3f s\n", load_s);
    std::printf("memory after load    %.1f MiB more resident (%.1f MiB in all)\n", (after - before) / 1024.0,
                after / 1024.0);
    long sink = 0;
    for (const Position& p : positions) sink += api(p);  // warm up
    double t1 = now();
    const int rounds = 5;
    for (int r = 0; r < rounds; r++)
        for (const Position& p : positions) sink += api(p);
    // Five rounds of 1,000,000 positions are 5,000,000 probes, so 0.5 s prints as 100 ns.
    double one = (now() - t1) / (rounds * double(positions.size()));
    std::printf("probe, one thread    %.0f ns\n", one * 1e9);
    std::vector<long> sinks(threads, 0);
    std::vector<std::thread> pool;
    double t2 = now();
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            // 7919 shares no factor with 1,000,000, so each round visits every position once, in
            // scattered order: thread 0 takes 0, 7919, 15838, and thread 1 takes 1, 7920, 15839.
            for (int r = 0; r < rounds; r++)
                for (size_t i = 0; i < positions.size(); i++)
                    sinks[t] += api(positions[(i * 7919 + t) % positions.size()]);
        });
    for (auto& th : pool) th.join();
    // This is the time per probe within one thread; the total rate multiplies by the threads, so 2
    // threads at 100 ns give 20 M probes/s.
    double many = (now() - t2) / (rounds * double(positions.size()));
    std::printf("probe, %d threads     %.0f ns each (%.1f M probes/s in all)\n", threads, many * 1e9,
                threads / many / 1e6);
    for (long s : sinks) sink += s;
    return sink == 42 ? 3 : 0;  // keeps the probes from being optimised away
}

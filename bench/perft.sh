#!/usr/bin/env bash
# Move generation and make/unmake speed: builds the engine library and
# bench/perft_bench.cpp, then prints legal-move perft nodes per second for the
# start position (depth 6) and Kiwipete (depth 5).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target korvane_core >/dev/null
g++ -std=c++20 -O3 -DNDEBUG -I. bench/perft_bench.cpp build-bench/libkorvane_core.a -lpthread -ldl \
    -o build-bench/perft_bench
echo "nproc $(nproc)"
build-bench/perft_bench

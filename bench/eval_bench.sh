#!/usr/bin/env bash
# Evaluation speed: builds the engine library and bench/eval_bench.cpp, then
# prints evaluations per second over an EPD file (default quiet-positions).
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-$(pwd)/tests/data/quiet-positions.epd}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target korvane_core >/dev/null
g++ -std=c++20 -O3 -DNDEBUG -I. bench/eval_bench.cpp build-bench/libkorvane_core.a -lpthread -ldl \
    -o build-bench/eval_bench
echo "nproc $(nproc)"
build-bench/eval_bench "$file"

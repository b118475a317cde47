#!/usr/bin/env bash
# Perft through the picker, one thread: start position depth 6 and Kiwipete
# depth 5, best of N runs (first argument, default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)" --target korvane_core >/dev/null
g++ -std=c++20 -O3 -DNDEBUG -Wall -Wextra -I. bench/perft_pick.cpp "$dir/libkorvane_core.a" -lpthread -ldl \
    -o "$dir/perft_pick"
echo "nproc $(nproc)"
"$dir/perft_pick" "${1:-1}"

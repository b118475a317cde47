#!/usr/bin/env bash
# Tactical suite: how many positions the search solves at a fixed time each.
#   bench/solve.sh [epd file] [seconds per position] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
epd=${1:-$root/tests/data/wac.epd}
secs=${2:-1}
build=$(cd "${3:-$root/build}" && pwd)
lib=$build/libkorvane_core.a
[ -f "$lib" ] || { echo "solve: no engine library at $lib (build first)"; exit 1; }
# a library built with the Syzygy tables needs them at link time too
extra=()
case $(nm -u "$lib" 2> /dev/null) in *' tb_init'*) extra+=(-lfathom) ;; esac
g++ -std=c++20 -O2 -I"$root" "$root/bench/solve.cpp" "$lib" "${extra[@]}" -lpthread -ldl -o "$build/solve"
"$build/solve" "$epd" "$secs"

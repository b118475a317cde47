#!/usr/bin/env bash
# Endgame bitbase figures: generation time on THREADS threads (default 2),
# file sizes, load time, memory after loading, probe time.
# Usage: bench/egbb.sh [BUILD_DIR] [THREADS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
threads=${2:-2}
[ -x "$build/egbb/egbb_gen" ] || { echo "build first: cmake --build $build"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -f "generation: %e s wall, %U s user, %M KiB peak" "$build/egbb/egbb_gen" "$out" "$threads" | tail -1
echo "files: $(ls "$out"/*.kbb | wc -l) tables, $(du -cb "$out"/*.kbb | tail -1 | cut -f1) bytes"
"$build/egbb/egbb_bench" "$build/run/egbb/vantrix64.dll" "$out" "$threads"

#!/usr/bin/env bash
# Thread-sanitizer check of the Syzygy probes: builds the engine with
# -fsanitize=thread in build-tsan/, then searches 4-man endings (and a 6-man
# one whose exchanges reach the tables) on 8 threads in each parallel mode with
# the tables loaded, and prints the sanitizer's warnings of each run.
# (libfathom itself is not instrumented: what is checked is the engine's side,
# and the library's lazy mapping is ruled out by mapping every table at load.)
# Usage: bench/syzygy_tsan.sh [SECONDS] [TABLES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-4}
tables=$(cd "${2:-$root/tests/data/syzygy}" && pwd)
build=$root/build-tsan
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=thread > /dev/null
cmake --build "$build" -j4 --target korvane > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
printf 'ht 64\nmt 8\negbb_path ./none/\nsyzygy_path %s\n' "$tables" > "$work/korvane.ini"
cd "$work"
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
total=0
for mode in YBW ABDADA SHT; do
    for fen in "8/8/R2k4/8/8/K7/8/4r3 b - - 0 1" "8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1" \
               "8/8/4k3/3rp3/3RP3/4K3/8/8 w - - 0 1"; do
        # the quit waits for the move: start-up under the sanitizer is slow
        (printf 'smp_type %s\nsetboard %s\nst %s\ngo\n' "$mode" "$fen" "$secs"; sleep $((secs * 4 + 20)); echo quit) |
            TSAN_OPTIONS="halt_on_error=0" "$build/korvane" > out.txt 2> err.txt || true
        n=$(grep -c 'WARNING: ThreadSanitizer' err.txt || true)
        total=$((total + n))
        printf '%-6s %-36s %s, %s, warnings %d\n' "$mode" "$fen" "$(grep -m1 '^move' out.txt || echo 'no move')" \
            "$(grep -m1 -o 'tbhits = [0-9]*' out.txt || echo 'no search')" "$n"
    done
done
echo "ThreadSanitizer warnings: $total"

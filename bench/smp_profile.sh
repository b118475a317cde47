#!/usr/bin/env bash
# Where the parallel search loses its speedup: for each thread count, the
# share of thread time spent idle and the share of nodes searched by helpers
# that a fail-high at their split point stopped, by the kind of split node.
# Builds the engine with the counters (KORVANE_SMP_STATS) into build-stats.
#   bench/smp_profile.sh [depth] [mode] [threads...]    (defaults: 14 0 1 2 4 8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-14}
mode=${2:-0}
shift $(( $# >= 2 ? 2 : $# ))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8)
build=${KORVANE_STATS_BUILD:-$root/build-stats}
data=${KORVANE_DATA:-$root/tests/data}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANE_SMP_STATS=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target korvane > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
printf "ht 64\neht 1\npht 1\nmt 1\n" > "$work/korvane.ini"
# the positions of smp_speedup.sh
awk 'NR % 11 == 1' "$data/bench-positions.epd" > "$work/pos.epd"
cd "$work"

echo "nproc $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), $(wc -l < pos.epd) positions, depth $depth, mode $mode"
for t in "${threads[@]}"; do
    "$build/korvane" mt "$t" smp_type "$mode" sd "$depth" pvstyle 1 runsearch pos.epd quit < /dev/null > out.txt
    # idle share weighted by search time, thrown-away work by nodes
    awk -v t="$t" '
        $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+\.[0-9][0-9]$/ && NF == 5 { n = $1; s = $2; N += n; S += s }
        $1 == "smp" && $2 == "stats:" {
            idle += $4 * s; cut += $7 * n
            for (i = 0; i < 4; i++) part[i] += $(11 + 2 * i) * n
        }
        END {
            if (S == 0 || N == 0) exit 1
            printf "threads %2d  time %7.2f s  nodes %11d  idle %5.1f%%  cut-off work %5.1f%% (root %.1f pv %.1f cut %.1f all %.1f)\n",
                   t, S, N, idle / S, cut / N, part[0] / N, part[1] / N, part[2] / N, part[3] / N
        }' out.txt
done

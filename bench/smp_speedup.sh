#!/usr/bin/env bash
# Time-to-depth of the parallel search: for each mode (YBW, ABDADA, SHT) and
# each thread count, the total search time of a fixed-depth search over a
# fixed set of positions (median of several runs), and the speedup over one
# thread. Tables are cleared before every position. Check `uptime` first:
# other load on the machine makes the figures meaningless.
#   bench/smp_speedup.sh [depth] [runs] [threads...]    (defaults: 11 3 1 2 4 8)
# KORVANE_MODES picks modes (default "0 1 2"); KORVANE_EXTRA adds ini lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-11}
runs=${2:-3}
shift $(( $# >= 2 ? 2 : $# ))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8)
build=${KORVANE_BUILD:-$root/build}
data=${KORVANE_DATA:-$root/tests/data}
engine=$build/korvane
[ -x "$engine" ] || { echo "smp_speedup: no engine at $engine (build first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
printf "ht 64\neht 1\npht 1\nmt 1\n%s\n" "${KORVANE_EXTRA:-}" > "$work/korvane.ini"
# every eleventh position of the public benchmark list: openings, middlegames, endgames
awk 'NR % 11 == 1' "$data/bench-positions.epd" > "$work/pos.epd"
cd "$work"

echo "nproc $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), $(wc -l < pos.epd) positions, depth $depth, median of $runs runs"
# one run: total seconds and nodes over all positions
run() {
    "$engine" mt "$2" smp_type "$1" sd "$depth" pvstyle 1 runsearch pos.epd quit < /dev/null > out.txt
    awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+\.[0-9][0-9]$/ && NF == 5 { n += $1; s += $2; r++ }
         END { if (r == 0) exit 1; printf "%.2f %d\n", s, n }' out.txt
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

names=(YBW ABDADA SHT)
for mode in ${KORVANE_MODES:-0 1 2}; do
    base=
    for t in "${threads[@]}"; do
        times=() nodes=()
        for ((i = 0; i < runs; i++)); do
            read -r s n < <(run "$mode" "$t")
            times+=("$s") nodes+=("$n")
        done
        tm=$(printf '%s\n' "${times[@]}" | median)
        nm=$(printf '%s\n' "${nodes[@]}" | median)
        [ -n "$base" ] || base=$tm
        awk -v m="${names[$mode]}" -v t="$t" -v tm="$tm" -v nm="$nm" -v b="$base" -v all="${times[*]}" \
            'BEGIN { printf "%-6s threads %2d  time %8.2f s  nodes %12d  nps %9d  speedup %5.2f  (runs: %s)\n",
                     m, t, tm, nm, (tm > 0 ? nm / tm : 0), (tm > 0 ? b / tm : 0), all }'
    done
done

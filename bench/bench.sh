#!/usr/bin/env bash
# Fixed-depth search over a fixed set of positions: total nodes (the "Bench:"
# figure of a commit) and speed. One thread, tables cleared per position.
#   bench/bench.sh [depth] [build-dir]
# The figure is the engine's own "korvane bench [depth]" (every seventh line of
# tests/data/bench-positions.epd, built into it). KORVANE_INI_EXTRA adds
# korvane.ini lines (e.g. the tuned configuration's), which the built-in bench
# leaves out by design: with it, or with a build older than the command, the
# same positions run through "runsearch" under those settings; with
# "use_nnue on" among them the figure is the net's, "Bench (net):".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-11}
build=$(cd "${2:-$root/build}" && pwd)
data=${KORVANE_DATA:-$root/tests/data}
engine=$build/korvane
[ -x "$engine" ] || { echo "bench: no engine at $engine (build first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ -z "${KORVANE_INI_EXTRA:-}" ]; then
    "$engine" bench "$depth" < /dev/null > out.txt || true
    if grep -q '^Bench: ' out.txt; then
        # "positions 51, depth 11, time 7.51 s, nps 1756982"
        awk '/^Bench: / { bench = $0 }
             /^positions [0-9]+, depth / { p = $2; sub(",", "", p); d = $4; sub(",", "", d); rest = $0; sub(/^[^,]*, [^,]*, /, "", rest) }
             END { printf "positions %d (searched %d), depth %d\n%s\n%s\n", p, p, d, bench, rest }' out.txt
        exit 0
    fi
fi

mkdir -p log
printf 'ht 16\neht 4\npht 2\nmt 1\n' > korvane.ini
if [ -n "${KORVANE_INI_EXTRA:-}" ]; then printf '%s\n' "$KORVANE_INI_EXTRA" >> korvane.ini; fi
# every seventh position of the public benchmark list: openings, middlegames, endgames
awk 'NR % 7 == 1' "$data/bench-positions.epd" > bench.epd

label=Bench
if printf '%s\n' "${KORVANE_INI_EXTRA:-}" | grep -Eq '^[[:space:]]*use_nnue[[:space:]]+(on|1)[[:space:]]*$'; then label="Bench (net)"; fi

"$engine" sd "$depth" pvstyle 1 runsearch bench.epd quit < /dev/null > out.txt
awk -v positions="$(wc -l < bench.epd)" -v depth="$depth" -v label="$label" '
    $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+\.[0-9][0-9]$/ && NF == 5 { nodes += $1; secs += $2; rows++ }
    END {
        if (rows == 0) { print "bench: no result rows"; exit 1 }
        printf "positions %d (searched %d), depth %d\n", positions, rows, depth
        printf "%s: %d\n", label, nodes
        printf "time %.2f s, nps %d\n", secs, (secs > 0 ? nodes / secs : 0)
    }' out.txt

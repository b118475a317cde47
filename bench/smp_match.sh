#!/usr/bin/env bash
# Strength gain of the parallel search: a short match of N threads against
# one thread at the same time control, both sides the same build.
#   bench/smp_match.sh [threads] [games] [tc] [smp_type] [concurrency]
#   (defaults: 4 40 10+0.1 0 2)
# Every game needs threads + 1 cores; keep threads+1 times concurrency
# below the free cores (check `uptime`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
threads=${1:-4}
games=${2:-40}
tc=${3:-10+0.1}
mode=${4:-0}
conc=${5:-2}
build=${KORVANE_BUILD:-$root/build}
tools=${KORVANE_TOOLS:-$root/../shared/tools}
engine=$build/korvane
[ -x "$tools/match" ] && [ -f "$tools/openings.epd" ] ||
    { echo "smp_match: needs the match runner and openings.epd in $tools (or KORVANE_TOOLS)"; exit 1; }
[ -x "$engine" ] || { echo "smp_match: no engine at $engine (build first)"; exit 1; }

# KORVANE_MATCH_DIR keeps the games (match.pgn, logs/) in that folder
if [ -n "${KORVANE_MATCH_DIR:-}" ]; then
    work=$KORVANE_MATCH_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
for side in many one; do
    mkdir -p "$work/$side/log"
    n=$([ $side = many ] && echo "$threads" || echo 1)
    printf 'ht 64\neht 1\npht 1\nmt %s\nsmp_type %s\nresign 600\n' "$n" "$mode" > "$work/$side/korvane.ini"
done
echo "nproc $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg); $threads threads vs 1, smp_type $mode, tc $tc, $games games"
"$tools/match" --a-cmd "$engine" --a-proto xboard --a-dir "$work/many" --a-name "korvane-${threads}t" \
    --b-cmd "$engine" --b-proto xboard --b-dir "$work/one" --b-name korvane-1t \
    --tc "$tc" --games "$games" --openings "$tools/openings.epd" --concurrency "$conc" \
    --pgn "$work/match.pgn" --log-dir "$work/logs" --quiet | tail -1

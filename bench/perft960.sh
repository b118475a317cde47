#!/usr/bin/env bash
# Chess960 perft through the engine's UCI: every line of the file at its
# deepest depth (UCI_Chess960 on, position fen, go perft); prints each line
# that differs, then the totals.
#   bench/perft960.sh [build-dir] [epd]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
epd=${2:-$root/tests/data/chess960-perft.epd}
engine=$build/korvane
[ -x "$engine" ] || { echo "perft960: no engine at $engine (build first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
printf 'ht 1\neht 1\npht 1\nmt 1\n' > "$work/korvane.ini"
# FEN and the count of the deepest depth given, one line each
awk -F' ;' '{ n = split($NF, d, " "); print $1 "\t" substr(d[1], 2) "\t" d[2] }' "$epd" > "$work/want.txt"
{
    printf 'uci\nsetoption name UCI_Chess960 value true\n'
    while IFS=$'\t' read -r fen depth _; do printf 'position fen %s\ngo perft %s\n' "$fen" "$depth"; done < "$work/want.txt"
    printf 'isready\nquit\n'
} > "$work/in.txt"
start=$(date +%s.%N)
(cd "$work" && "$engine" < in.txt > out.txt)
end=$(date +%s.%N)
grep '^Nodes searched: ' "$work/out.txt" | cut -d' ' -f3 > "$work/got.txt"
paste "$work/want.txt" "$work/got.txt" | awk -F'\t' -v secs="$(echo "$end - $start" | bc)" '
    { lines++; nodes += $4; if ($3 != $4) { bad++; printf "line %d: %s D%d want %s got %s\n", NR, $1, $2, $3, $4 } }
    END {
        printf "lines %d, differing %d, nodes %d, %.1f s, %d nps\n", lines, bad, nodes, secs, nodes / secs
        exit bad > 0
    }'

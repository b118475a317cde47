#!/usr/bin/env bash
# Self-play games for the tuner's data: the engine against itself at a fast
# control, from the match openings in a shuffled order, its book on for
# variety. The games are appended to the PGN file.
#   tune/selfplay.sh [games] [time control] [concurrency] [pgn] [build-dir] [seed]
#   e.g. tune/selfplay.sh 1000 2+0.02 3 tune/data/selfplay.pgn
# Needs node (../shared/tools/match) and a built engine with its run/ folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
games=${1:-1000}
tc=${2:-2+0.02}
conc=${3:-3}
pgn=$(realpath -m "${4:-$root/tune/data/selfplay.pgn}")
build=$(cd "${5:-$root/build}" && pwd)
seed=${6:-1}
tools=$root/../shared/tools
command -v node > /dev/null || { echo "selfplay: needs node for $tools/match"; exit 1; }
[ -x "$tools/match" ] || { echo "selfplay: no match runner at $tools/match"; exit 1; }
[ -x "$build/run/korvane" ] || { echo "selfplay: no engine at $build/run/korvane (build first)"; exit 1; }
work=$(mktemp -d /tmp/kv-selfplay.XXXXXX)
trap 'rm -rf "$work"' EXIT
for side in a b; do
    cp -r "$build/run" "$work/$side"
    rm -f "$work/$side/log/"*
    printf 'ht 16\nlog off\n' >> "$work/$side/korvane.ini"
done
start=$(date +%s)
"$tools/match" --a-cmd "$work/a/korvane" --a-proto xboard --a-dir "$work/a" --a-name Korvane-A \
    --b-cmd "$work/b/korvane" --b-proto xboard --b-dir "$work/b" --b-name Korvane-B \
    --tc "$tc" --games "$games" --openings "$tools/openings.epd" --shuffle "$seed" \
    --concurrency "$conc" --pgn "$pgn" --event "Korvane self-play $tc" --quiet | tail -1
echo "$games games at $tc in $(($(date +%s) - start)) s to $pgn, load $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Playing won endings out: every won KQK, KRK, KBNK and KQKR line of
# endgames.epd, plus RANDOM random won positions of each of these materials
# (either colour strong, either side to move), is played by the engine on
# both sides at LIMIT per move ("st 1", "sd 6", ...; st takes whole seconds). Every one must end
# in the winner's mate, and no move of the winner may give the bitbase win
# away. Prints per material: positions, converted, plies used against the
# shortest mate, and each failure with its FEN. Exit status 1 on a failure.
# Usage: bench/egbb_playout.sh [BUILD_DIR] [LIMIT] [JOBS] [RANDOM] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
limit=${2:-st 1}
jobs=${3:-2}
random=${4:-50}
seed=${5:-1}
run=$(realpath "$build/run")
vendor=$(realpath -m ../shared/tools/vendor/chess.js)
lib=$run/egbb/vantrix64.dll
[ -x "$run/korvane" ] && [ -f "$lib" ] || { echo "build first: cmake --build $build"; exit 1; }
command -v node > /dev/null || { echo "needs node"; exit 1; }
[ -f "$vendor" ] || { echo "needs chess.js at $vendor (the shared tools beside the clone)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -I. bench/egbb_referee.cpp -ldl -o "$work/referee"

materials="KQvK KRvK KBNvK KQvKR"
for m in $materials; do
    grep -E "c0 \"$m\"" tests/data/endgames.epd | grep -E 'result "(1-0|0-1)"' |
        sed -E 's/^(([^ ]+ ){4}).*id "([^"]+)".*$/\1 \3/' | awk -v m="$m" '{print m, $5, $1, $2, $3, $4}'
    [ "$random" -gt 0 ] && "$work/referee" "$lib" random "$m" "$random" "$seed" | sed "s|^|$m random |"
    seed=$((seed + 1))
done > "$work/positions"
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), $(wc -l < "$work/positions") positions"
node bench/egbb_playout.js --engine "$run/korvane" --dir "$run" --referee "$work/referee" --library "$lib" \
    --positions "$work/positions" --jobs "$jobs" --limit "$limit" --vendor "$vendor" \
    ${PLAYOUT_VERBOSE:+--verbose}

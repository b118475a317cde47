#!/usr/bin/env bash
# Won KQvKR, KRvKB and KBNvK endings (random placements that Debian's fathom
# calls won, COUNT of each) played out by the engine against itself at LIMIT a
# move with only the Syzygy tables loaded; every game must end in the
# winner's mate within the fifty-move rule, and fathom checks that no move of
# the winner lets the win go. Prints per material: games, won, plies to the
# first capture, pawn move or mate against the start position's DTZ, plies
# to mate, the longest game and the highest fifty-move count.
# Usage: bench/syzygy_playout.sh [BUILD_DIR] [COUNT] [JOBS] [LIMIT] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-100}
jobs=${3:-3}
limit=${4:-st 1}
seed=${5:-1}
run=$(realpath "$build/run")
shared=$(realpath ../shared)
tables=${SYZYGY_TABLES:-$shared/data/syzygy}
[ -x "$run/korvane" ] || { echo "build first: cmake --build $build"; exit 1; }
command -v node > /dev/null || { echo "needs node"; exit 1; }
[ -x /usr/games/fathom ] || { echo "needs Debian's fathom (apt-get install fathom)"; exit 1; }
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), tables $tables"
node bench/syzygy_playout.js --engine "$run/korvane" --tables "$tables" --vendor "$shared/tools/vendor/chess.js" \
    --count "$count" --jobs "$jobs" --limit "$limit" --seed "$seed" ${PLAYOUT_VERBOSE:+--verbose}

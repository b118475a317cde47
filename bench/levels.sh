#!/usr/bin/env bash
# The playing levels against Stockfish at its own UCI_LimitStrength / UCI_Elo
# of the same number, through the match runner, and the table of the results.
#   bench/levels.sh [levels] [time control] [games per level] [concurrency] [out-dir] [build-dir]
#   e.g. bench/levels.sh "1500 2000 2500" 10+0.1 100 3
# (from a worktree beside the checkout: MATCH_TOOLS=/path/to/shared/tools)
# Korvane speaks UCI, with the net on (build/run/korvane.ini) and the book off;
# Stockfish (/usr/games/stockfish) gets Hash=64. Games and logs stay in out-dir.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
levels=${1:-1500 2000 2500}
tc=${2:-10+0.1}
games=${3:-20}
conc=${4:-3}
out=${5:-$(mktemp -d /tmp/kv-levels.XXXXXX)}
build=$(cd "${6:-$root/build}" && pwd)
# the match runner and its openings; MATCH_TOOLS names another folder
tools=${MATCH_TOOLS:-$root/../shared/tools}
sf=/usr/games/stockfish
[ -x "$build/run/korvane" ] || { echo "levels: no engine at $build/run/korvane (build first)"; exit 1; }
[ -x "$tools/match" ] && [ -f "$tools/openings.epd" ] || { echo "levels: needs the match runner and openings.epd in $tools"; exit 1; }
[ -x "$sf" ] || { echo "levels: needs $sf (Debian: apt-get install stockfish)"; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/run"
cp -r "$build/run" "$out/run"
rm -f "$out/run/log/"*
printf 'book off\n' >> "$out/run/korvane.ini"
[ -n "${KORVANE_INI_EXTRA:-}" ] && printf '%s\n' "$KORVANE_INI_EXTRA" >> "$out/run/korvane.ini"
mkdir -p "$out/sf"

echo "korvane (net, no book) at UCI_Elo N against Stockfish 15.1 at UCI_Elo N, tc $tc, concurrency $conc, nproc $(nproc)"
echo "load before $(cut -d' ' -f1-3 /proc/loadavg)"
rows=()
for level in $levels; do
    dir=$out/$level
    rm -rf "$dir"
    mkdir -p "$dir/logs"
    "$tools/match" --a-cmd "$out/run/korvane" --a-proto uci --a-dir "$out/run" --a-name "Korvane-$level" \
        --a-opt UCI_LimitStrength=true --a-opt UCI_Elo="$level" --a-opt OwnBook=false --a-opt Hash=64 \
        --b-cmd "$sf" --b-proto uci --b-dir "$out/sf" --b-name "Stockfish-$level" \
        --b-opt UCI_LimitStrength=true --b-opt UCI_Elo="$level" --b-opt Hash=64 \
        --tc "$tc" --games "$games" --openings "$tools/openings.epd" --concurrency "$conc" \
        --pgn "$dir/games.pgn" --log-dir "$dir/logs" --json "$dir/summary.json" --quiet \
        > "$dir/summary.txt" 2> "$dir/stderr.txt" || true
    line=$(tail -1 "$dir/summary.txt")
    echo "$level: $line"
    rows+=("$level|$line")
done
echo "load after $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-6s %6s %-12s %8s %16s  %s\n' level games W-D-L score Elo "Korvane's illegal/forfeits/crashes"
for row in "${rows[@]}"; do
    level=${row%%|*}
    line=${row#*|}
    wdl=$(grep -oE '[0-9]+-[0-9]+-[0-9]+' <<< "$line" | head -1)
    score=$(grep -oE 'score [0-9.]+%' <<< "$line" | grep -oE '[0-9.]+%' || echo '?')
    elo=$(grep -oE 'Elo [-+0-9.inf]+ \+- [0-9.inf]+' <<< "$line" | sed 's/^Elo //' || echo '?')
    n=$(grep -oE '[0-9]+ games' <<< "$line" | grep -oE '[0-9]+' || echo '?')
    faults=$(for what in 'illegal moves' 'time forfeits' 'crashes/disconnects'; do
        grep -oE "$what A [0-9]+" <<< "$line" | grep -oE '[0-9]+$' || echo '?'; done | paste -sd/)
    printf '%-6s %6s %-12s %8s %16s  %s\n' "$level" "$n" "$wdl" "$score" "$elo" "$faults"
done
echo "games and logs: $out"

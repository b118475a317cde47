#!/usr/bin/env bash
# Soak: many fast games against Fair-Max through the match runner, Korvane
# speaking xboard with pondering on ("hard" after the runner's "easy") and
# several search threads, to find hangs, crashes, illegal moves and forfeits.
#   bench/soak.sh [games 500] [time control 3+0.03] [concurrency 2] [threads 4] [out-dir] [build-dir]
# Each game needs threads + 1 cores; the engine keeps its build's korvane.ini
# (net, book). Prints the runner's summary line and the fault counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
games=${1:-500}
tc=${2:-3+0.03}
conc=${3:-2}
threads=${4:-4}
out=${5:-$(mktemp -d /tmp/kv-soak.XXXXXX)}
build=$(cd "${6:-$root/build}" && pwd)
tools=${KORVANE_TOOLS:-$root/../shared/tools}
[ -x "$build/run/korvane" ] || { echo "soak: no engine at $build/run/korvane (build first)"; exit 1; }
[ -x "$tools/match" ] || { echo "soak: no match runner in $tools (KORVANE_TOOLS)"; exit 1; }
command -v fairymax > /dev/null || [ -x /usr/games/fairymax ] || { echo "soak: needs fairymax (apt-get install fairymax)"; exit 1; }
need=$((conc * (threads + 1)))
[ "$need" -le "$(nproc)" ] || echo "soak: note, $need threads at once on $(nproc) cores"

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/run" "$out/logs" "$out/peer"
cp -r "$build/run" "$out/run"
rm -f "$out/run/log/"*
mkdir -p "$out/peer"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
"$tools/match" --a-cmd "$out/run/korvane" --a-proto xboard --a-dir "$out/run" --a-init hard \
    --b-cmd /usr/games/fairymax --b-proto xboard --b-init "memory 1" --b-dir "$out/peer" \
    --tc "$tc" --games "$games" --openings "$tools/openings.epd" --concurrency "$conc" --threads "$threads" \
    --pgn "$out/games.pgn" --log-dir "$out/logs" --json "$out/summary.json" --quiet \
    > "$out/summary.txt" 2> "$out/stderr.txt" || true
end=$(date +%s)
echo "soak: korvane xboard, pondering, $threads threads, against fairymax; tc $tc, games $games, concurrency $conc, nproc $(nproc)"
echo "load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg), wall $((end - start)) s"
tail -1 "$out/summary.txt"
echo "games in the PGN: $(grep -c '^\[Result' "$out/games.pgn" || true)"
grep -E 'warn|abort|error|hang' "$out/stderr.txt" | head -5 || true
echo "games and logs: $out"

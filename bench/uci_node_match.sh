#!/usr/bin/env bash
# Korvane in UCI mode against a UCI peer from Debian (Toga II by default), both
# driven by the npm client node-uci (bench/uci_node_match.js): score, illegal
# moves, time forfeits, crashes and hangs.
#   bench/uci_node_match.sh [games] [time control BASE+INC] [out-dir] [build-dir]
# PEER (default /usr/games/toga2) and PEER_OPTS (default Hash=4,OwnBook=false)
# choose the peer; KORVANE_INI_EXTRA adds lines to korvane.ini. node-uci is
# installed once into KORVANE_NPM (default /tmp/korvane-npm); the openings and
# chess.js come from the match runner's folder (KORVANE_TOOLS).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
games=${1:-100}
tc=${2:-2+0.02}
out=${3:-$(mktemp -d /tmp/kv-node.XXXXXX)}
build=$(cd "${4:-$root/build}" && pwd)
tools=${KORVANE_TOOLS:-$root/../shared/tools}
npm_dir=${KORVANE_NPM:-/tmp/korvane-npm}
[ -x "$build/run/korvane" ] || { echo "uci_node_match: no engine at $build/run/korvane (build first)"; exit 1; }
command -v node > /dev/null && command -v npm > /dev/null || { echo "uci_node_match: needs node and npm"; exit 1; }
[ -f "$tools/vendor/chess.js" ] && [ -f "$tools/openings.epd" ] ||
    { echo "uci_node_match: needs chess.js and openings.epd in $tools"; exit 1; }
if [ ! -d "$npm_dir/node_modules/node-uci" ]; then
    mkdir -p "$npm_dir"
    npm install --prefix "$npm_dir" --no-save --no-audit --no-fund node-uci@1.3.4 > /dev/null
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/run"
cp -r "$build/run" "$out/run"
rm -f "$out/run/log/"*
[ -n "${KORVANE_INI_EXTRA:-}" ] && printf '%s\n' "$KORVANE_INI_EXTRA" >> "$out/run/korvane.ini"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
ENGINE="$out/run/korvane" NODE_UCI="$npm_dir/node_modules/node-uci" CHESS_JS="$tools/vendor/chess.js" \
    node "$root/bench/uci_node_match.js" --games "$games" --tc "$tc" --openings "$tools/openings.epd" \
    --engine-dir "$out/run" --peer "${PEER:-/usr/games/toga2}" --peer-opts "${PEER_OPTS:-Hash=4,OwnBook=false}" \
    --pgn "$out/games.pgn" > "$out/summary.txt" 2> "$out/stderr.txt" || true
end=$(date +%s)
echo "korvane uci under node-uci $(node -p "require('$npm_dir/node_modules/node-uci/package.json').version"), peer ${PEER:-/usr/games/toga2}, tc $tc, games $games, nproc $(nproc)"
echo "load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg), wall $((end - start)) s"
cat "$out/summary.txt"
head -5 "$out/stderr.txt"
echo "games: $out"

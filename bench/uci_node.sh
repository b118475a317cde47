#!/usr/bin/env bash
# Korvane in UCI mode under the npm package node-uci: a few searches, the score
# lines with and without UCI_ShowWDL as its parser reads them, an endless
# search ended by "stop" and a short game, with timings (bench/uci_node.js).
# node-uci is installed once into bench/node_modules (ignored by git).
#   bench/uci_node.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
vendor=$(realpath -m "${KORVANE_TOOLS:-$root/../shared/tools}/vendor/chess.js")
[ -x "$build/run/korvane" ] || { echo "uci_node: no engine at $build/run/korvane (build first)"; exit 1; }
command -v node > /dev/null && command -v npm > /dev/null || { echo "uci_node: needs node and npm"; exit 1; }
[ -f "$vendor" ] || { echo "uci_node: needs chess.js at $vendor (the shared tools beside the clone)"; exit 1; }
if [ ! -d "$root/bench/node_modules/node-uci" ]; then
    npm install --prefix "$root/bench" --no-save --no-audit --no-fund node-uci@1.3.4 > /dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/run/." "$work/"
rm -f "$work/log/"*
echo "load $(cut -d' ' -f1-3 /proc/loadavg), nproc $(nproc), node-uci $(node -p "require('$root/bench/node_modules/node-uci/package.json').version")"
cd "$work"
ENGINE="$work/korvane" NODE_UCI="$root/bench/node_modules/node-uci" CHESS_JS="$vendor" node "$root/bench/uci_node.js"

#!/usr/bin/env bash
# Korvane under each client a user may put in front of it, one after the other,
# against the same peer: the match runner speaking xboard, the match runner
# speaking UCI, Korvane in UCI mode behind polyglot (the runner drives polyglot
# as an xboard engine), and node-uci. Prints each run's score and fault counts.
#   bench/clients.sh [games] [time control] [peer] [concurrency] [out-dir] [build-dir]
#   e.g. taskset -c 13-14 bench/clients.sh 100 2+0.02 toga2 1
# The node-uci run needs a UCI peer (PEER, default /usr/games/toga2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
games=${1:-100}
tc=${2:-2+0.02}
peer=${3:-toga2}
conc=${4:-1}
out=${5:-$(mktemp -d /tmp/kv-clients.XXXXXX)}
build=$(cd "${6:-$root/build}" && pwd)
mkdir -p "$out"
for proto in xboard uci polyglot; do
    echo "== match runner, Korvane $proto"
    KORVANE_PROTO=$proto "$root/bench/match.sh" "$peer" "$tc" "$games" "$conc" "$out/$proto" "$build"
done
echo "== node-uci"
"$root/bench/uci_node_match.sh" "$games" "$tc" "$out/node-uci" "$build"

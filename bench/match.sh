#!/usr/bin/env bash
# Korvane against a peer engine with the headless match runner: score, Elo and
# the fault counts (illegal moves, time forfeits, crashes, false claims).
#   bench/match.sh [peer] [time control] [games] [concurrency] [out-dir] [build-dir]
#   e.g. bench/match.sh phalanx 10+0.1 100 4     or     bench/match.sh fairymax 40/60 20 2
# Peers and their settings: ../shared/tools/peers.sh. The engine runs in a copy of
# build/run (korvane.ini, book.dat); KORVANE_INI_EXTRA adds lines to its korvane.ini
# (e.g. "log on"). Games, engine logs and the PGN stay in out-dir. KORVANE_PROTO=uci
# runs Korvane in UCI mode (default xboard); KORVANE_PROTO=polyglot runs it in UCI
# mode behind Debian's polyglot, which the runner drives as an xboard engine
# (polyglot's log: out-dir/polyglot.log). KORVANE_TOOLS: the folder of the runner.
# KORVANE_PEER_HASH=MB gives the peer that hash instead of its smallest (e.g. 64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peer=${1:-fairymax}
tc=${2:-10+0.1}
games=${3:-20}
conc=${4:-2}
out=${5:-$(mktemp -d /tmp/kv-match.XXXXXX)}
build=$(cd "${6:-$root/build}" && pwd)
tools=${KORVANE_TOOLS:-$root/../shared/tools}
proto=${KORVANE_PROTO:-xboard}
[ -x "$build/run/korvane" ] || { echo "match: no engine at $build/run/korvane (build first)"; exit 1; }
[ -x "$tools/match" ] && [ -f "$tools/peers.sh" ] && [ -f "$tools/openings.epd" ] ||
    { echo "match: needs the match runner, peers.sh and openings.epd in $tools"; exit 1; }
[ "$conc" -le 4 ] || echo "match: note, concurrency $conc on a shared machine"

mkdir -p "$out"
out=$(cd "$out" && pwd)
a_cmd="'$out/run/korvane'"
a_proto=$proto
if [ "$proto" = polyglot ]; then
    [ -x /usr/games/polyglot ] || { echo "match: KORVANE_PROTO=polyglot needs polyglot (apt-get install polyglot)"; exit 1; }
    a_cmd="'/usr/games/polyglot -noini -ec ./korvane -ed $out/run -log true -lf $out/polyglot.log'"
    a_proto=xboard
fi
rm -rf "$out/run" "$out/logs"
cp -r "$build/run" "$out/run"
rm -f "$out/run/log/"*
[ -n "${KORVANE_INI_EXTRA:-}" ] && printf '%s\n' "$KORVANE_INI_EXTRA" >> "$out/run/korvane.ini"

. "$tools/peers.sh"
peer_opts=$(peer_args "$peer" b "$out/peer" | tr "\n" " ")
[ -z "${KORVANE_PEER_HASH:-}" ] || peer_opts=$(echo "$peer_opts" | sed "s/Hash=[0-9]*/Hash=$KORVANE_PEER_HASH/")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
eval "$tools/match" --a-cmd "$a_cmd" --a-proto "$a_proto" --a-dir "$out/run" "$peer_opts" \
    --tc "$tc" --games "$games" --openings "$tools/openings.epd" --concurrency "$conc" \
    --pgn "$out/games.pgn" --log-dir "$out/logs" --json "$out/summary.json" --quiet > "$out/summary.txt" 2> "$out/stderr.txt" || true
end=$(date +%s)
echo "korvane $proto, peer $peer, tc $tc, games $games, concurrency $conc, nproc $(nproc)"
echo "load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg), wall $((end - start)) s"
tail -1 "$out/summary.txt"
grep -E 'warn|abort|error' "$out/stderr.txt" | head -5 || true
if [ "$proto" = polyglot ]; then
    echo "polyglot log: engine errors $(grep -c 'Engine->Adapter: info string Error' "$out/polyglot.log" || true)," \
        "bestmove lines $(grep -c 'Engine->Adapter: bestmove' "$out/polyglot.log" || true)," \
        "lines that are not UCI $(grep 'Engine->Adapter:' "$out/polyglot.log" | sed 's/.*Engine->Adapter: //' |
            grep -cvE '^(id |option |uciok|readyok|bestmove |info |feature done=0|ht |eht |pht |processors |loading_time|EOF$)' || true)"
fi
echo "games and logs: $out"

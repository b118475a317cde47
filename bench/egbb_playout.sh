#!/usr/bin/env bash
# Playing won endings out: every won KQK, KRK, KBNK and KQKR line of
# endgames.epd is played from both sides against Stockfish; in the games
# where Korvane holds the winning side it must mate. Prints how many it
# converted and in how many plies. Needs the engine's bitbase probing and
# the library with its tables in the runtime folder's egbb/.
# Usage: bench/egbb_playout.sh [BUILD_DIR] [TC] [CONCURRENCY]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tc=${2:-10+0.1}
conc=${3:-2}
run=$(realpath "$build/run")
shared=$(realpath ../shared)
[ -x "$run/korvane" ] && [ -f "$run/egbb/vantrix64.dll" ] || { echo "build first: cmake --build $build"; exit 1; }
[ -x /usr/games/stockfish ] || { echo "needs Debian's stockfish (apt-get install stockfish)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -E 'c0 "(KQvK|KRvK|KBNvK|KQvKR)"' "$shared/data/endgames.epd" | grep -E 'result "(1-0|0-1)"' > "$work/won.epd"
echo "nproc $(nproc), $(wc -l < "$work/won.epd") won positions, tc $tc"
. "$shared/tools/peers.sh"
eval "$shared/tools/match" --a-cmd "$run/korvane" --a-proto xboard --a-dir "$run" \
    $(peer_args stockfish b "$work/sf") --tc "$tc" --openings "$work/won.epd" --max-plies 300 \
    --concurrency "$conc" --pgn "$work/games.pgn" --quiet
python3 - "$work/won.epd" "$work/games.pgn" <<'PY'
import re, sys
won = {}
for line in open(sys.argv[1]):
    f = line.split()
    won[" ".join(f[:4])] = (re.search(r'result "([^"]+)"', line).group(1), re.search(r'c0 "([^"]+)"', line).group(1))
games = open(sys.argv[2]).read().split("\n\n[")
stats = {}
for g in games:
    tags = dict(re.findall(r'\[(\w+) "([^"]*)"\]', "[" + g if not g.startswith("[") else g))
    fen = " ".join(tags.get("FEN", "").split()[:4])
    if fen not in won:
        continue
    result, material = won[fen]
    winner = "White" if result == "1-0" else "Black"
    if "korvane" not in tags.get(winner, "").lower():
        continue
    moves = re.sub(r"\{[^}]*\}|\[[^]]*\]", "", g)
    plies = len([t for t in moves.split() if not re.match(r"^\d+\.+$|^(1-0|0-1|1/2-1/2|\*)$", t)])
    s = stats.setdefault(material, [0, 0, 0])
    s[0] += 1
    if tags.get("Result") == result:
        s[1] += 1
        s[2] += plies
for m, (n, ok, plies) in sorted(stats.items()):
    print(f"{m:7} converted {ok}/{n}" + (f", {plies / ok:.1f} plies on average" if ok else ""))
PY

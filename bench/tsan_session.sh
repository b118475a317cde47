#!/usr/bin/env bash
# A pondering game and an analysis with "." at 8 threads under the thread
# sanitizer: prints the number of sanitizer reports (0 is the goal).
#   bench/tsan_session.sh [build-dir] [games] [referee-build-dir]
# The build folder defaults to build-tsan, configured and built here with
# -DKORVANE_SANITIZE=thread when it has no engine yet. The opponent's legal
# moves come from a second engine (default build/) in force mode.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
games=${2:-1}
referee=$(cd "${3:-$root/build}" && pwd)/run
[ -x "$referee/korvane" ] || { echo "tsan_session: no referee engine at $referee (build it first)"; exit 1; }
if [ ! -x "$build/run/korvane" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=thread > /dev/null
  cmake --build "$build" -j4 --target korvane runtime default_book > /dev/null
fi
work=$(mktemp -d /tmp/kv-tsan.XXXXXX)
cp -r "$build/run/." "$work/"
mkdir -p "$work/log"
printf 'mt 8\n' >> "$work/korvane.ini"
echo "load $(cut -d' ' -f1-3 /proc/loadavg), work folder $work"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$work/tsan"
python3 - "$work" "$games" "$referee" "$root/bench" << 'EOF'
import random, subprocess, sys, time

work, games, referee_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path.insert(0, sys.argv[4])
from engine_pipe import Engine

p = Engine(["./korvane"], work, stderr=subprocess.STDOUT, timeout=120)
send, wait = p.send, p.wait
ref = Engine([referee_dir + "/korvane"], referee_dir, stderr=subprocess.STDOUT, timeout=120)

def legal_moves(moves):
    ref.send("new")
    ref.send("force")
    for m in moves:
        ref.send(m)
    ref.send("moves")
    ref.send("zzend")
    out = []
    while True:
        l = ref.wait(lambda l: True, 30)
        if l is None or "zzend" in l:
            return out
        if len(l) >= 5 and (l[0] in "KQRBN" or l[0] in "abcdefgh") and ("-" in l or "x" in l):
            out.append(coordinates(l))

def coordinates(long_move):
    s = long_move[1:] if long_move[:1].isupper() else long_move
    s = s.replace("-", "").replace("x", "")
    if "=" in s:
        s = s[:s.index("=")] + s[s.index("=") + 1].lower()
    return s

rng = random.Random(21)
send("xboard")
send("protover 2")
wait(lambda l: l == "feature done=1")
stats = {"moves": 0, "hits": 0, "misses": 0}
for g in range(games):
    game = []
    send("new")
    send("hard")
    send("st 0.5")
    send("go")
    pondered = None
    while len(game) < 60:
        l = wait(lambda l: l.startswith("move ") or l.startswith("resign") or l[:3] in ("1-0", "0-1", "1/2"))
        if l is None or not l.startswith("move "):
            break
        game.append(l[5:].lower())
        stats["moves"] += 1
        legal = legal_moves(game)
        if not legal:
            break
        # status requests while it ponders, then the predicted reply half the time
        l = wait(lambda l: l.startswith("pondering after move [") or l.startswith("Pondering for"), 10)
        pondered = coordinates(l[l.index("[") + 1:l.index("]")]) if l and "[" in l else None
        for _ in range(3):
            time.sleep(0.1)
            send(".")
        reply = pondered if pondered in legal and rng.random() < 0.5 else rng.choice(legal)
        stats["hits" if reply == pondered else "misses"] += 1
        game.append(reply)
        send(reply)
    send("result * {end}")
    send("force")
# analysis with status requests, a move and a take-back into it
send("new")
send("easy")
send("analyze")
for i in range(30):
    time.sleep(0.1)
    send(".")
    if i == 10:
        send("e2e4")
    if i == 20:
        send("undo")
send("exit")
send("quit")
ref.send("quit")
p.p.wait(timeout=120)
print("games %d, engine moves %d, replies: %d predicted, %d other" % (games, stats["moves"], stats["hits"], stats["misses"]))
EOF
reports=$(cat "$work"/tsan* 2> /dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
echo "thread sanitizer reports: $reports"
[ "$reports" = 0 ] || ls "$work"/tsan*

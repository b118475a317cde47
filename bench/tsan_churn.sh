#!/usr/bin/env bash
# Thread-count churn under the thread sanitizer: ROUNDS rounds (default 200),
# half in a UCI session ("setoption name Threads value N", then a node-,
# time- or stop-limited search or a ponder search ended by ponderhit or
# stop), half in an xboard session ("cores N", then the engine's move with
# pondering after it, or an analysis with "."), N changing every round.
# Prints the rounds done, the searches answered and the sanitizer's reports.
#   bench/tsan_churn.sh [ROUNDS] [build-dir]
# The build folder defaults to build-tsan, configured and built here with
# -DKORVANE_SANITIZE=thread when it has no engine yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-200}
build=${2:-$root/build-tsan}
if [ ! -x "$build/korvane" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=thread > /dev/null
  cmake --build "$build" -j "$(nproc)" --target korvane > /dev/null
fi
build=$(cd "$build" && pwd)
work=$(mktemp -d /tmp/kv-churn.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
printf 'ht 16\negbb_path ./none/\n' > "$work/korvane.ini"
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$work/tsan"
python3 - "$build/korvane" "$work" "$rounds" "$root/bench" << 'EOF'
import random, sys, time

binary, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, sys.argv[4])
from engine_pipe import Engine
rng = random.Random(30)
COUNTS = [1, 2, 3, 4, 6, 8, 5, 2, 7, 1]
FENS = ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"]

answered = missing = done = 0

def got(line):
    global answered, missing
    if line is None:
        missing += 1
    else:
        answered += 1

uci = Engine([binary], work)
uci.send("uci")
uci.wait(lambda l: l == "uciok")
for r in range(rounds // 2):
    uci.send("setoption name Threads value %d" % COUNTS[r % len(COUNTS)])
    uci.send("position fen %s" % rng.choice(FENS))
    kind = r % 4
    if kind == 0:
        uci.send("go nodes %d" % rng.randint(2000, 30000))
    elif kind == 1:
        uci.send("go movetime %d" % rng.randint(10, 60))
    elif kind == 2:
        uci.send("go ponder wtime 2000 btime 2000")
        time.sleep(rng.uniform(0.01, 0.08))
        uci.send(rng.choice(["ponderhit", "stop"]))
    else:
        uci.send("go infinite")
        time.sleep(rng.uniform(0.01, 0.08))
        uci.send("stop")
    got(uci.wait(lambda l: l.startswith("bestmove")))
    uci.send("isready")
    uci.wait(lambda l: l == "readyok")
    done += 1
uci_status = uci.quit()

xb = Engine([binary], work)
xb.send("xboard")
xb.send("protover 2")
xb.wait(lambda l: l == "feature done=1")
xb.send("st 0.05")
for r in range(rounds - rounds // 2):
    xb.send("cores %d" % COUNTS[(r + 3) % len(COUNTS)])
    if r % 2 == 0:
        # the engine's move, then pondering until the game changes
        xb.send("new")
        xb.send("hard")
        xb.send("force")
        xb.send("setboard %s" % rng.choice(FENS))
        xb.send("go")
        got(xb.wait(lambda l: l.startswith("move ")))
        time.sleep(rng.uniform(0.01, 0.08))
        xb.send("force")
        xb.send("easy")
    else:
        xb.send("force")
        xb.send("setboard %s" % rng.choice(FENS))
        xb.send("analyze")
        time.sleep(rng.uniform(0.02, 0.08))
        xb.send(".")
        xb.send("exit")
        answered += 1
    xb.send("ping %d" % r)
    if xb.wait(lambda l, r=r: l == "pong %d" % r) is None:
        missing += 1
    done += 1
xb_status = xb.quit()
print("rounds %d, searches answered %d, missing %d, exit status uci %s xboard %s"
      % (done, answered, missing, uci_status, xb_status))
EOF
reports=$(cat "$work"/tsan* 2>/dev/null | grep -c 'WARNING: ThreadSanitizer' || true)
echo "ThreadSanitizer reports: $reports"
if [ "$reports" -gt 0 ]; then
  mkdir -p "$root/build-tsan/reports"
  cp "$work"/tsan* "$root/build-tsan/reports/"
  echo "reports kept in $root/build-tsan/reports/"
fi

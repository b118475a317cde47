#!/usr/bin/env bash
# Korvane in xboard's Analysis mode from the start position, headless (xvfb),
# for a number of seconds: what xboard received (thinking lines by depth, the
# answers to its "." requests) and any error lines.
#   bench/xboard_analysis.sh [seconds] [build-dir] [out-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=$(cd "${2:-$root/build}" && pwd)
out=${3:-$(mktemp -d /tmp/kv-xanalysis.XXXXXX)}
[ -x "$build/run/korvane" ] || { echo "xboard_analysis: no engine at $build/run/korvane (build first)"; exit 1; }
command -v xvfb-run > /dev/null || { echo "xboard_analysis: xvfb-run missing (apt-get install xvfb)"; exit 1; }
mkdir -p "$out/home"
out=$(cd "$out" && pwd)
rm -rf "$out/run"
cp -r "$build/run" "$out/run"
rm -f "$out/run/log/"*
echo "load $(cut -d' ' -f1-3 /proc/loadavg), book $([ -f "$out/run/book.dat" ] && echo present || echo missing)"
# the front end runs with its window on the virtual screen; it is ended after the time
HOME=$out/home timeout -s INT "$((seconds + 5))" xvfb-run -a -s "-screen 0 1024x768x16" \
  /usr/games/xboard -fcp ./korvane -fd "$out/run" -initialMode Analysis -saveSettingsOnExit false \
  -debug -nameOfDebugFile "$out/debug.txt" > "$out/xboard.out" 2>&1 || true
debug=$out/debug.txt
[ -f "$debug" ] || { echo "xboard_analysis: no debug file"; exit 1; }
# thinking lines from the engine: "<first : depth score time nodes pv"
awk '/<first : [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ / {
        d = $4; n++; if (d > max) max = d; last = $0
        if (!(d in seen)) { seen[d] = 1; order = order " " d }
     }
     END {
        printf "thinking lines %d, deepest %d, depths in order:%s\n", n, max, order
        sub(/^[0-9]+ <first : /, "", last); print "last line: " last
     }' "$debug"
echo "analysis requests sent: $(grep -c '>first : analyze' "$debug" || true)," \
  "status requests: $(grep -c '>first : \.$' "$debug" || true)," \
  "stat01 answers: $(grep -c '<first : stat01:' "$debug" || true)," \
  "book lines (depth 0 / move without search): $(grep -c '<first : 0 0 0 0 ' "$debug" || true)"
echo "engine errors: $(grep -c '<first : Error\|<first : Illegal\|<first : tellusererror' "$debug" || true)"
echo "out: $out"

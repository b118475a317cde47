#!/usr/bin/env bash
# Korvane against Fair-Max under the real xboard front end, headless (xvfb):
# score and everything that is not chess (illegal moves, time losses, crashes,
# engine exits, hangs). Several xboard instances run side by side.
#   bench/xboard_match.sh [games] [time control] [instances] [out-dir] [build-dir]
#   time control: BASE+INC in seconds (2+0.1, 10+0.1) or MOVES/SECONDS (40/60)
# PONDER=1 lets both engines ponder; KORVANE_INI_EXTRA adds lines to korvane.ini;
# UCI=1 runs Korvane in UCI mode behind Debian's polyglot (its log: x*/polyglot.log).
# XBOARD_OPTS adds options to xboard's command line (adjudication, for example
# XBOARD_OPTS="-adjudicateLossThreshold -400", which ends games while the engine
# thinks or ponders).
# Games start from the initial position (the book and Fairy-Max's own choices vary
# them); OPENINGS=1 uses ../shared/tools/openings.epd instead, each position twice,
# but Fairy-Max dies when it castles in a position set up by xboard's edit command,
# and xboard then ends that instance's match.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
games=${1:-20}
tc=${2:-2+0.1}
inst=${3:-2}
out=${4:-$(mktemp -d /tmp/kv-xboard.XXXXXX)}
build=$(cd "${5:-$root/build}" && pwd)
openings=${KORVANE_TOOLS:-$root/../shared/tools}/openings.epd
[ -x "$build/run/korvane" ] || { echo "xboard_match: no engine at $build/run/korvane (build first)"; exit 1; }
[ "${OPENINGS:-0}" != 1 ] || [ -f "$openings" ] || { echo "xboard_match: OPENINGS=1 needs $openings"; exit 1; }
command -v xvfb-run > /dev/null || { echo "xboard_match: xvfb-run missing (apt-get install xvfb)"; exit 1; }
[ "${UCI:-0}" != 1 ] || [ -x /usr/games/polyglot ] || { echo "xboard_match: UCI=1 needs polyglot (apt-get install polyglot)"; exit 1; }

case $tc in
  */*) tc_opts="-mps ${tc%%/*} -tc 0:${tc##*/} -inc -1" ;;
  *+*) tc_opts="-mps 0 -tc 0:${tc%%+*} -inc ${tc##*+}" ;;
  *)   tc_opts="-mps 0 -tc 0:$tc -inc -1" ;;
esac
ponder_opt=-xponder
[ "${PONDER:-0}" = 1 ] && ponder_opt=-ponder

opening_opts() { [ "${OPENINGS:-0}" = 1 ] && echo "-lpf $1/openings.fen -lpi -1"; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
per=$(( (games + inst - 1) / inst ))
# instance i plays its own pairs of openings: pair k of instance i is opening i + k * inst
for ((i = 0; i < inst; i++)); do
  d=$out/x$i
  rm -rf "$d"; mkdir -p "$d/home"
  cp -r "$build/run" "$d/run"; rm -f "$d/run/log/"*
  [ -n "${KORVANE_INI_EXTRA:-}" ] && printf '%s\n' "$KORVANE_INI_EXTRA" >> "$d/run/korvane.ini"
  grep -v '^#' "$openings" | awk '{
      h = 0; f = 1
      if (match($0, /hmvc [0-9]+/)) h = substr($0, RSTART + 5, RLENGTH - 5)
      if (match($0, /fmvn [0-9]+/)) f = substr($0, RSTART + 5, RLENGTH - 5)
      print $1, $2, $3, $4, h, f }' > "$out/openings.fen"
  n=$(wc -l < "$out/openings.fen")
  for ((k = 0; 2 * k < per; k++)); do
    # xboard takes the next position for every game: each twice, colours alternate
    sed -n "$(( (i + k * inst) % n + 1 ))p" "$out/openings.fen"
    sed -n "$(( (i + k * inst) % n + 1 ))p" "$out/openings.fen"
  done > "$d/openings.fen"
  # Fair-Max dies now and then (a segfault) after xboard's "computer" command, so
  # the wrapper keeps that line from it; should it die all the same, the wrapper
  # marks it, the game it spoilt is dropped and a fresh xboard plays the rest
  printf '#!/bin/sh\ngrep --line-buffered -v "^computer$" | /usr/games/fairymax "$@"\nrc=$?\n[ $rc -ge 128 ] && echo $rc >> "%s/peer_crash"\nexit $rc\n' "$d" > "$d/fairymax.sh"
  chmod +x "$d/fairymax.sh"
  first=./korvane
  [ "${UCI:-0}" = 1 ] && first="/usr/games/polyglot -noini -ec ./korvane -ed $d/run -log true -lf $d/polyglot.log"
  (
    cd "$d"
    left=$per
    for ((try = 0; try < 10 && left > 0; try++)); do
      rm -f peer_crash
      rc=0
      HOME=$d/home timeout $(( left * 600 + 60 )) xvfb-run -a -s "-screen 0 640x480x8" \
        /usr/games/xboard -noGUI -mg "$left" -fcp "$first" -fd "$d/run" -scp "$d/fairymax.sh" -sd "$d" \
        $tc_opts $(opening_opts "$d") -sgf "games$try.pgn" -xexit $ponder_opt \
        -saveSettingsOnExit false -autoCallFlag true -matchPause 500 ${XBOARD_OPTS:-} -debug -nameOfDebugFile "debug$try.txt" \
        > "xboard$try.out" 2>&1 || rc=$?
      played=$(grep -c '^\[Result' "games$try.pgn" 2> /dev/null || true)
      if [ -f peer_crash ]; then
        echo "try $try: fairymax died after $played game(s); that game is dropped" >> peer_crashes.txt
        awk -v keep=$((played - 1)) '/^\[Event /{ g++ } g <= keep' "games$try.pgn" >> games.pgn
        played=$((played - 1))
      else
        cat "games$try.pgn" >> games.pgn 2> /dev/null || true
        echo $rc > rc
        break
      fi
      left=$((left - played))
    done
    [ -f rc ] || echo 1 > rc
  ) &
  sleep 2   # xvfb-run -a picks a free display; starting together would race for it
done
wait
end=$(date +%s)

echo "xboard$([ "${UCI:-0}" = 1 ] && echo ' (Korvane in UCI mode behind polyglot)') vs fairymax, tc $tc ($tc_opts), $ponder_opt ${XBOARD_OPTS:-}, $inst instance(s) of $per games, nproc $(nproc)"
echo "load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg), wall $((end - start)) s"
cat "$out"/x*/games.pgn > "$out/games.pgn" 2> /dev/null || true
awk '
    /^\[White "/ { white = ($0 ~ /Korvane/) }
    /^\[Result "/ {
        r = $2; gsub(/[]"]/, "", r); n++
        if (r == "1/2-1/2") d++
        else if ((r == "1-0") == white) w++
        else if (r == "1-0" || r == "0-1") l++
        else other++
    }
    # the termination comment just before the result token
    /\{[^}]*\} *(1-0|0-1|1\/2-1\/2|\*) *$/ {
        c = $0; sub(/.*\{/, "", c); sub(/\}.*/, "", c); why[c]++
    }
    END {
        printf "games %d: Korvane %d wins, %d draws, %d losses, %d unfinished; score %.1f%%\n", n, w, d, l, other, n ? 100 * (w + d / 2) / n : 0
        for (c in why) printf "  %4d  %s\n", why[c], c
    }' "$out/games.pgn"
# faults the front end saw: illegal moves, time, engine exits, errors from the engine
for i in "$out"/x*; do
  [ "$(cat "$i/rc")" = 0 ] || echo "instance $(basename "$i"): xboard exit status $(cat "$i/rc") (timeout 124 = hang)"
done
cat "$out"/x*/peer_crashes.txt 2> /dev/null || true
echo "debug files: illegal $(cat "$out"/x*/debug*.txt | grep -ci 'illegal move' || true)," \
  "engine errors $(cat "$out"/x*/debug*.txt | grep -c '^<first : Error\|^<first : Illegal' || true)," \
  "engine exits $(cat "$out"/x*/debug*.txt | grep -ci 'first chess program.*exited\|terminated unexpectedly' || true)"
if [ "${UCI:-0}" = 1 ]; then
  echo "polyglot logs: engine errors $(cat "$out"/x*/polyglot.log 2> /dev/null | grep -c 'info string Error' || true)," \
    "bestmove lines $(cat "$out"/x*/polyglot.log 2> /dev/null | grep -c 'Engine->Adapter: bestmove' || true)," \
    "lines that are not UCI $(cat "$out"/x*/polyglot.log 2> /dev/null | grep 'Engine->Adapter:' | sed 's/.*Engine->Adapter: //' |
      grep -cvE '^(id |option |uciok|readyok|bestmove |info |feature done=0|ht |eht |pht |processors |loading_time|EOF$)' || true)"
fi
echo "games and logs: $out"

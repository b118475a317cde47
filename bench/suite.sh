#!/usr/bin/env bash
# Tactical suite through the engine's own "runsearch": every position searched
# for a fixed time, the move found compared with the EPD's bm moves.
#   bench/suite.sh [epd file] [whole seconds per position] [threads] [build-dir]
# The move found is the first move of the last thinking line of a position (a
# fail-high in the last, unfinished iteration is not printed and so not seen).
# KORVANE_INI_EXTRA adds korvane.ini lines (e.g. 'use_nnue on').
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
epd=$(realpath "${1:-$root/tests/data/wac.epd}")
secs=${2:-1}
threads=${3:-1}
build=$(cd "${4:-$root/build}" && pwd)
engine=$build/korvane
[ -x "$engine" ] || { echo "suite: no engine at $engine (build first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
printf 'ht 64\neht 1\npht 1\nmt %s\nlog off\n' "$threads" > "$work/korvane.ini"
if [ -n "${KORVANE_INI_EXTRA:-}" ]; then printf '%s\n' "$KORVANE_INI_EXTRA" >> "$work/korvane.ini"; fi
cd "$work"
start=$(date +%s)
"$engine" book off st "$secs" runsearch "$epd" quit < /dev/null > out.txt
end=$(date +%s)

awk -v secs="$secs" -v threads="$threads" -v wall=$((end - start)) -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    # long notation (Qg3-g6, e4xd5, e7-e8=Q, Ke1-g1) against one SAN move
    function same(long, san,    p, from, to, promo, lp, d, i, c) {
        gsub(/[+#!?]/, "", san)
        p = substr(long, 1, 1)
        if (p ~ /[KQRBN]/) long = substr(long, 2); else p = "P"
        from = substr(long, 1, 2); to = substr(long, 4, 2)
        promo = (substr(long, 6, 1) == "=") ? substr(long, 7, 1) : ""
        if (san ~ /^(O-O-O|0-0-0)$/) return p == "K" && substr(from, 1, 1) == "e" && substr(to, 1, 1) == "c"
        if (san ~ /^(O-O|0-0)$/) return p == "K" && substr(from, 1, 1) == "e" && substr(to, 1, 1) == "g"
        lp = substr(san, 1, 1)
        if (lp ~ /[KQRBN]/) san = substr(san, 2); else lp = "P"
        if (lp != p) return 0
        gsub(/x|-/, "", san)
        if (match(san, /=?[QRBN]$/)) { if (substr(san, RLENGTH == 2 ? RSTART + 1 : RSTART, 1) != promo) return 0; san = substr(san, 1, RSTART - 1) }
        else if (promo != "") return 0
        if (length(san) < 2 || substr(san, length(san) - 1) != to) return 0
        d = substr(san, 1, length(san) - 2)
        for (i = 1; i <= length(d); i++) {
            c = substr(d, i, 1)
            if (c ~ /[a-h]/ && c != substr(from, 1, 1)) return 0
            if (c ~ /[1-8]/ && c != substr(from, 2, 1)) return 0
        }
        return 1
    }
    FNR == NR {
        n++
        id[n] = n; bm[n] = ""
        if (match($0, /bm [^;]*;/)) bm[n] = substr($0, RSTART + 3, RLENGTH - 4)
        if (match($0, /id "[^"]*"/)) id[n] = substr($0, RSTART + 4, RLENGTH - 5)
        next
    }
    # thinking line: depth score centiseconds nodes  moves...
    $1 ~ /^[0-9]+$/ && $2 ~ /^-?[0-9]+$/ && $3 ~ /^[0-9]+$/ && $4 ~ /^[0-9]+$/ && NF >= 5 { found = $5; depth = $1 }
    /^\*+ [0-9]+ \*+$/ {
        k = $2; searched++
        ok = 0; m = split(bm[k], want, " ")
        for (j = 1; j <= m; j++) if (found != "" && same(found, want[j])) ok = 1
        if (ok) solved++; else missed = missed " " id[k]
        depths += depth
        found = ""; depth = 0
    }
    END {
        printf "positions %d, searched %d, solved %d (%.1f%%) at %s s per position, %s thread(s)\n", n, searched, solved, searched ? 100 * solved / searched : 0, secs, threads
        printf "mean depth %.1f, wall time %d s, load before %s\n", searched ? depths / searched : 0, wall, load
        printf "not solved:%s\n", missed
    }' "$epd" out.txt

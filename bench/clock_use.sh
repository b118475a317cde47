#!/usr/bin/env bash
# How each engine of a match used its clock, from the move times the match
# runner writes in the PGN ("{+0.45/14 1.11s}"): medians over the games of the
# time used and of the clock at the end, and the lowest clock seen (after a
# move, before its increment comes back).
#   bench/clock_use.sh base-seconds increment-seconds games.pgn...
#   e.g. bench/clock_use.sh 10 0.1 /tmp/kv-sprt.abc/games.pgn
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 1; }
base=$1 inc=$2
shift 2
awk -v base="$base" -v inc="$inc" '
    # the move text of a game is wrapped over lines, comments included
    function game(   side, s, t, rest, nm) {
        if (text == "") return
        side = black_first
        u[0] = u[1] = 0; c[0] = c[1] = m[0] = m[1] = base
        rest = text
        while (match(rest, /\{[^}]*[0-9.]+s\}/)) {
            t = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
            sub(/s\}$/, "", t); sub(/.*[ {]/, "", t)
            u[side] += t; c[side] -= t; if (c[side] < m[side]) m[side] = c[side]
            c[side] += inc; side = 1 - side
        }
        for (s = 0; s < 2; s++) {
            nm = name[s]
            if (!(nm in n)) order[++names] = nm
            k = ++n[nm]; used[nm, k] = u[s]; left[nm, k] = c[s]
            if (k == 1 || m[s] < low[nm]) low[nm] = m[s]
        }
        text = ""
    }
    function median(nm, arr,   k, i, j, t, v) {
        k = n[nm]
        for (i = 1; i <= k; i++) v[i] = arr[nm, i]
        for (i = 2; i <= k; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    /^\[Event / { game(); black_first = 0 }
    /^\[White / { split($0, q, "\""); name[0] = q[2] }
    /^\[Black / { split($0, q, "\""); name[1] = q[2] }
    /^\[FEN / { split($0, q, "\""); split(q[2], f, " "); black_first = f[2] == "b" }
    /^\[/ || /^[ \t\r]*$/ { next }
    { text = text " " $0 }
    END {
        game()
        for (i = 1; i <= names; i++) {
            nm = order[i]
            printf "%s: %d games, median time used %.2f s, median clock at the end %.2f s, lowest clock %.2f s\n",
                nm, n[nm], median(nm, used), median(nm, left), low[nm]
        }
    }' "$@"

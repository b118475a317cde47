#!/usr/bin/env bash
# Configuration A against configuration B (or build against build), in
# batches, with a sequential probability ratio test deciding when to stop.
#   bench/sprt.sh [options]
#     --a-build DIR / --b-build DIR   builds to play (default: build/ for both)
#     --a-ini LINE / --b-ini LINE     korvane.ini line added to that side, repeatable
#                                     (e.g. "time_usage 130", "weights /abs/tuned.txt")
#     --a-name / --b-name NAME        names in the PGN and the output (default A, B)
#     --b-peer NAME                   B is a peer engine of ../shared/tools/peers.sh
#     --tc SPEC (10+0.1)  --games MAX (1000)  --concurrency C (3)  --batch N (auto)
#     --elo0 E0 (0)  --elo1 E1 (5)  --alpha A (0.05)  --beta B (0.05)  --no-sprt
#     --openings FILE (../shared/tools/openings.epd)  --seed S (1)
#     --book on|off (off: the openings alone give the variety)  --hash MB (64)
#     --out DIR (a new folder under /tmp)
# Needs node (the match runner), awk, and built engines with their run/ folder.
# After every batch one line: games, W-D-L, score, Elo +- 95 %, LOS, LLR and its
# bounds. The test uses the normal (trinomial) approximation of the log
# likelihood ratio in logistic Elo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tools=$root/../shared/tools
a_build=$root/build b_build=$root/build
a_ini=() b_ini=()
a_name=A b_name=B b_peer=
tc=10+0.1 games=1000 conc=3 batch=0
elo0=0 elo1=5 alpha=0.05 beta=0.05 sprt=1
openings=$tools/openings.epd seed=1 book=off hash=64 out=
while [ $# -gt 0 ]; do
    case $1 in
        --a-build) a_build=$2; shift ;;
        --b-build) b_build=$2; shift ;;
        --a-ini) a_ini+=("$2"); shift ;;
        --b-ini) b_ini+=("$2"); shift ;;
        --a-name) a_name=$2; shift ;;
        --b-name) b_name=$2; shift ;;
        --b-peer) b_peer=$2; shift ;;
        --tc) tc=$2; shift ;;
        --games) games=$2; shift ;;
        --concurrency) conc=$2; shift ;;
        --batch) batch=$2; shift ;;
        --elo0) elo0=$2; shift ;;
        --elo1) elo1=$2; shift ;;
        --alpha) alpha=$2; shift ;;
        --beta) beta=$2; shift ;;
        --no-sprt) sprt=0 ;;
        --openings) openings=$2; shift ;;
        --seed) seed=$2; shift ;;
        --book) book=$2; shift ;;
        --hash) hash=$2; shift ;;
        --out) out=$2; shift ;;
        -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "sprt: unknown option $1 (--help lists them)"; exit 1 ;;
    esac
    shift
done
command -v node > /dev/null || { echo "sprt: needs node for $tools/match"; exit 1; }
[ -x "$tools/match" ] || { echo "sprt: no match runner at $tools/match"; exit 1; }
[ -f "$openings" ] || { echo "sprt: no openings file $openings"; exit 1; }
ncpu=$(nproc)
[ "$conc" -le "$ncpu" ] || { echo "sprt: concurrency $conc above the $ncpu cores"; exit 1; }
[ "$batch" -gt 0 ] || batch=$((conc * 8))
batch=$(((batch + 1) / 2 * 2))   # whole opening pairs
out=${out:-$(mktemp -d /tmp/kv-sprt.XXXXXX)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# One run folder per side: a copy of the build's run/ with the side's lines.
setup() {   # side build lines...
    local side=$1 build=$2 dir=$out/$1
    shift 2
    [ -x "$build/run/korvane" ] || { echo "sprt: no engine at $build/run/korvane (build first)"; exit 1; }
    rm -rf "$dir"
    cp -r "$build/run" "$dir"
    rm -f "$dir/log/"*
    {
        echo "ht $hash"
        echo "log off"
        [ "$book" = on ] || echo "book off"
        for l in "$@"; do echo "$l"; done
    } >> "$dir/korvane.ini"
}
setup a "$(cd "$a_build" && pwd)" "${a_ini[@]}"
a_args=(--a-cmd "$out/a/korvane" --a-proto xboard --a-dir "$out/a" --a-name "$a_name")
if [ -n "$b_peer" ]; then
    . "$tools/peers.sh"
    eval "b_args=($(peer_args "$b_peer" b "$out/peer" | tr '\n' ' '))"
    b_name=$b_peer
else
    setup b "$(cd "$b_build" && pwd)" "${b_ini[@]}"
    b_args=(--b-cmd "$out/b/korvane" --b-proto xboard --b-dir "$out/b" --b-name "$b_name")
fi

# Elo, its 95 % margin, LOS and LLR from W D L (A's view).
stats() {
    awk -v w="$1" -v d="$2" -v l="$3" -v e0="$elo0" -v e1="$elo1" '
        function elo(p) { return -400 * log(1 / p - 1) / log(10) }
        function sc(e) { return 1 / (1 + exp(-e * log(10) / 400)) }
        BEGIN {
            n = w + d + l
            if (n == 0) { print "0 0 0 0 0"; exit }
            s = (w + d / 2) / n
            var = (w * (1 - s)^2 + d * (0.5 - s)^2 + l * (0 - s)^2) / n
            p = s; if (p <= 0) p = 0.5 / n; if (p >= 1) p = 1 - 0.5 / n
            se = sqrt(var / n)
            lo = s - 1.959964 * se; hi = s + 1.959964 * se
            if (lo <= 0) lo = 0.5 / n; if (hi >= 1) hi = 1 - 0.5 / n
            e = elo(p); m = (elo(hi) - elo(lo)) / 2
            # likelihood of W D L: 0 when only one kind of result was seen
            los = (w + l) ? 0.5 * (1 + erf((w - l) / sqrt(2 * (w + l)))) : 0.5
            llr = var > 0 ? n * (sc(e1) - sc(e0)) * (2 * s - sc(e0) - sc(e1)) / (2 * var) : 0
            printf "%.1f %.1f %.1f %.2f %.3f\n", e, m, 100 * s, 100 * los, llr
        }
        # erf by Abramowitz-Stegun 7.1.26 (awk has none)
        function erf(x,   t, y, sgn) {
            sgn = x < 0 ? -1 : 1; x = x < 0 ? -x : x
            t = 1 / (1 + 0.3275911 * x)
            y = 1 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * exp(-x * x)
            return sgn * y
        }'
}
lower=$(awk -v a="$alpha" -v b="$beta" 'BEGIN { printf "%.3f", log(b / (1 - a)) }')
upper=$(awk -v a="$alpha" -v b="$beta" 'BEGIN { printf "%.3f", log((1 - b) / a) }')

echo "A: $a_name ($a_build) ${a_ini[*]:-}"
echo "B: $b_name ${b_peer:+(peer engine)}${b_peer:-($b_build) ${b_ini[*]:-}}"
echo "tc $tc, up to $games games, concurrency $conc of $ncpu cores, batches of $batch, book $book, hash $hash MB"
[ "$sprt" = 1 ] && echo "SPRT elo0 $elo0 elo1 $elo1 alpha $alpha beta $beta: LLR bounds [$lower, $upper]"
echo "load before $(cut -d' ' -f1-3 /proc/loadavg); games in $out/games.pgn"
W=0 D=0 L=0 TF=0 IL=0 CR=0 TFB=0 ILB=0 CRB=0 played=0 k=0 verdict="max games"
start=$(date +%s)
while [ "$played" -lt "$games" ]; do
    n=$((games - played < batch ? games - played : batch))
    n=$(((n + 1) / 2 * 2))
    k=$((k + 1))
    "$tools/match" "${a_args[@]}" "${b_args[@]}" --tc "$tc" --games "$n" --openings "$openings" \
        --shuffle $((seed * 1000 + k)) --concurrency "$conc" --pgn "$out/games.pgn" \
        --json "$out/batch-$k.json" --quiet > "$out/batch-$k.txt" 2> "$out/batch-$k.err" ||
        { echo "sprt: match failed in batch $k:"; tail -3 "$out/batch-$k.err"; exit 2; }
    line=$(grep ' vs .*: [0-9]*-[0-9]*-[0-9]*' "$out/batch-$k.txt" | tail -1)
    read -r w d l <<< "$(sed -E 's/.*: ([0-9]+)-([0-9]+)-([0-9]+).*/\1 \2 \3/' <<< "$line")"
    W=$((W + w)) D=$((D + d)) L=$((L + l)) played=$((W + D + L))
    # "...; illegal moves A x B y, time forfeits A x B y, crashes/disconnects A x B y, ..."
    fault() { sed -nE "s|.*$1 A ([0-9]+) B ([0-9]+).*|\1 \2|p" <<< "$line"; }
    read -r x y <<< "$(fault 'time forfeits')" || true; TF=$((TF + ${x:-0})) TFB=$((TFB + ${y:-0}))
    read -r x y <<< "$(fault 'illegal moves')" || true; IL=$((IL + ${x:-0})) ILB=$((ILB + ${y:-0}))
    read -r x y <<< "$(fault 'crashes/disconnects')" || true; CR=$((CR + ${x:-0})) CRB=$((CRB + ${y:-0}))
    read -r e m s los llr <<< "$(stats $W $D $L)"
    printf "%5d games  %d-%d-%d  score %s%%  Elo %+.1f +- %.1f  LOS %s%%  LLR %s  forfeits %d/%d illegal %d/%d crashes %d/%d\n" \
        "$played" "$W" "$D" "$L" "$s" "$e" "$m" "$los" "$llr" "$TF" "$TFB" "$IL" "$ILB" "$CR" "$CRB"
    if [ "$sprt" = 1 ]; then
        if awk -v x="$llr" -v u="$upper" 'BEGIN { exit !(x >= u) }'; then verdict="H1 accepted (A better by elo1)"; break; fi
        if awk -v x="$llr" -v u="$lower" 'BEGIN { exit !(x <= u) }'; then verdict="H0 accepted (A not better by elo1)"; break; fi
    fi
done
echo "end: $verdict after $played games, wall $(($(date +%s) - start)) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "result: %s vs %s  %d-%d-%d  Elo %+.1f +- %.1f  LOS %s%%\n" "$a_name" "$b_name" "$W" "$D" "$L" "$e" "$m" "$los"

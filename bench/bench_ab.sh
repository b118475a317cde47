#!/usr/bin/env bash
# Speed of two builds on a shared machine: bench.sh runs of both at the same
# time, so both see the same load; prints each pair and the medians.
#   bench/bench_ab.sh build-a build-b [pairs] [depth]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: bench_ab.sh build-a build-b [pairs] [depth]"; exit 1; }
a=$(cd "$1" && pwd); b=$(cd "$2" && pwd)
pairs=${3:-5}; depth=${4:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
field() { awk -v k="$2" '$1 == k { print $2 }' "$1" | tr -d ','; }
for i in $(seq "$pairs"); do
    bash "$here/bench.sh" "$depth" "$a" > "$work/a.txt" &
    pa=$!
    bash "$here/bench.sh" "$depth" "$b" > "$work/b.txt" &
    pb=$!
    wait "$pa" "$pb"
    na=$(grep -o 'nps [0-9]*' "$work/a.txt" | cut -d' ' -f2)
    nb=$(grep -o 'nps [0-9]*' "$work/b.txt" | cut -d' ' -f2)
    echo "pair $i: A $(field "$work/a.txt" Bench:) nodes, $na nps  B $(field "$work/b.txt" Bench:) nodes, $nb nps" \
         "ratio $(awk -v x="$na" -v y="$nb" 'BEGIN { printf "%.3f", y / x }')"
    echo "$na $nb" >> "$work/all.txt"
done
awk '{ a[NR] = $1; b[NR] = $2; r[NR] = $2 / $1 }
     function med(v, n,   i, j, t) {
         for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
         return v[int((n + 1) / 2)]
     }
     END { n = NR; printf "median A %d nps, B %d nps, median ratio %.3f\n", med(a, n), med(b, n), med(r, n) }' "$work/all.txt"
echo "load $(cut -d' ' -f1-3 /proc/loadavg), nproc $(nproc)"

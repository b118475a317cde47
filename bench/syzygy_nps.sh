#!/usr/bin/env bash
# What the Syzygy probes cost: 20 endings of 6 to 8 men searched to a fixed
# depth without tables and with Syzygy loaded (the own bitbases off in both),
# ROUNDS times in turn; prints nodes, time, nodes/s and tbhits per run and the
# speed with the tables against without.
# Only the 3- and 4-man tables exist here, so every position has pieces en
# prise or facing each other (rooks on one file, queens, bishops or knights
# attacking each other): the exchanges the search tries bring the lines down
# to 3 and 4 men within a few plies, where the probes are made.
# Usage: bench/syzygy_nps.sh [DEPTH] [ROUNDS] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-18}
rounds=${2:-3}
build=$(cd "${3:-$root/build}" && pwd)
tables=${SYZYGY_TABLES:-$root/tests/data/syzygy}
engine=$build/korvane
[ -x "$engine" ] || { echo "syzygy_nps: no engine at $engine (build first)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
printf 'ht 64\neht 1\npht 1\nmt 1\negbb_path ./none/\n' > "$work/korvane.ini"
cat > "$work/positions.epd" <<'POSITIONS'
8/8/4k3/3rp3/3RP3/4K3/8/8 w - -
8/8/2k5/2p5/2P1r3/2K5/4R3/8 w - -
8/5kp1/8/3q4/3Q4/8/2K2P2/8 w - -
8/3k4/8/2nb4/3BN3/3K4/8/8 w - -
4k3/8/3p4/3P4/8/1r6/1R6/4K3 w - -
8/8/1k6/1p2b3/1P2B3/1K6/8/8 w - -
8/2k5/2p5/8/4N3/2n5/2P5/2K5 w - -
6k1/5pp1/8/8/8/8/5PP1/3R2K1 w - -
8/8/3k4/3p4/3P4/3K4/2R5/2r5 w - -
8/4k3/4p3/4P3/8/4K3/r7/R7 w - -
8/8/4k3/4q3/4Q3/4K3/3PP3/8 w - -
8/5k2/5p2/5P2/2b5/2B5/5K2/8 w - -
r7/5kp1/8/8/8/8/5KP1/R6B w - -
8/3k4/3r4/3p4/3P4/3R4/3K4/8 w - -
8/8/2kn4/2p5/2P5/2KN4/8/8 w - -
8/1k6/1p6/1P1q4/3Q4/8/6K1/8 w - -
8/p7/1k6/8/8/1K6/P7/R6r w - -
5k2/5p2/5P2/8/2rR4/8/5K2/8 w - -
8/8/2k5/2bp4/2PB4/2K5/8/8 w - -
8/4kpp1/8/3r4/3R4/8/4KPP1/8 w - -
POSITIONS
cd "$work"
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), depth $depth, tables $tables"
run() {  # label, settings...
    local label=$1
    shift
    "$engine" "$@" sd "$depth" runsearch positions.epd quit < /dev/null > out.txt
    awk -v label="$label" '
        /^nodes = / { nodes += $3; split($0, a, "time = "); split(a[2], b, "ms"); ms += b[1] }
        / tbhits = / { hits += $NF }
        END { printf "%-8s nodes %10d  time %6d ms  nps %8d  tbhits %8d\n", label, nodes, ms, (ms ? nodes * 1000 / ms : 0), hits
              print nodes, ms > "last" }' out.txt
}
sum_off=0 ms_off=0 sum_on=0 ms_on=0
for r in $(seq "$rounds"); do
    run without
    read -r n t < last; sum_off=$((sum_off + n)); ms_off=$((ms_off + t))
    run syzygy syzygy_path "$tables"
    read -r n t < last; sum_on=$((sum_on + n)); ms_on=$((ms_on + t))
done
awk -v a="$sum_off" -v b="$ms_off" -v c="$sum_on" -v d="$ms_on" 'BEGIN {
    printf "nps without %d, with Syzygy %d: %.1f %% of the speed without\n", a * 1000 / b, c * 1000 / d, 100 * (c / d) / (a / b) }'

#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz, built with clang in build-fuzz/, each
# run for a while on its own seeds; prints each target's runs, corpus and
# coverage. Findings go to build-fuzz/findings/.
#   bench/fuzz.sh [seconds per target, default 600] [parallel jobs, default 2]
#   KORVANE_FUZZ_TARGETS="fuzz_fen fuzz_pgn" bench/fuzz.sh 60
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-2}
build=${KORVANE_FUZZ_BUILD:-$root/build-fuzz}
targets=${KORVANE_FUZZ_TARGETS:-fuzz_fen fuzz_move_text fuzz_pgn fuzz_book fuzz_bitbase fuzz_net fuzz_protocol}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON >/dev/null
cmake --build "$build" -j 4 --target fuzz_targets >/dev/null

findings=$build/findings
mkdir -p "$findings"
status=0
run_one() {
    local t=$1 name=${1#fuzz_}
    local corpus=$build/corpus/$name
    mkdir -p "$corpus"
    cp -n "$root/tests/fuzz/seeds/$name/"* "$corpus/" 2>/dev/null || true
    # stdout closed: the readers print progress lines of their own
    local extra=() asan=${ASAN_OPTIONS:-}
    if [ "$t" = fuzz_protocol ]; then
        # a protocol session is some sixteen lines of a few bytes each
        extra=(-max_len=96)
        # every search of a session is a thread: with the default quarantine
        # the freed memory of millions of them climbs toward the RSS limit
        asan=${ASAN_OPTIONS:-quarantine_size_mb=16:thread_local_quarantine_size_kb=64}
    fi
    ASAN_OPTIONS=$asan "$build/tests/fuzz/$t" -max_total_time="$seconds" -close_fd_mask=1 -timeout=10 -rss_limit_mb=2048 "${extra[@]}" \
        -print_final_stats=1 -artifact_prefix="$findings/$name-" "$corpus" >"$build/$name.log" 2>&1
}
pids=()
names=()
for t in $targets; do
    run_one "$t" &
    pids+=($!)
    names+=("$t")
    if [ ${#pids[@]} -ge "$jobs" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done

printf '%-16s %12s %8s %8s %8s  %s\n' target runs corpus cov ft result
for t in $targets; do
    name=${t#fuzz_}
    log=$build/$name.log
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo "?")
    ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || echo "?")
    corpus=$(ls "$build/corpus/$name" | wc -l)
    result=clean
    if grep -qE 'ERROR: (libFuzzer|AddressSanitizer)|runtime error:|SUMMARY:' "$log"; then result="FOUND: see $log"; fi
    printf '%-16s %12s %8s %8s %8s  %s\n' "$t" "${runs:-?}" "$corpus" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status

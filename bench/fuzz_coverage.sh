#!/usr/bin/env bash
# How much of driver/ the protocol fuzzer's corpus reaches: builds
# fuzz_protocol with clang's source-based coverage in build-fuzzcov/, runs
# every input of the corpus once, and prints llvm-cov's report (regions,
# functions, lines) of each driver/ file and their total.
#   bench/fuzz_coverage.sh [corpus folder, default build-fuzz/corpus/protocol]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(cd "${1:-$root/build-fuzz/corpus/protocol}" && pwd)
build=${KORVANE_COVERAGE_BUILD:-$root/build-fuzzcov}
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" > /dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_protocol > /dev/null
profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
# -runs=0: each input of the corpus once, no mutation
LLVM_PROFILE_FILE="$profiles/%p.profraw" ASAN_OPTIONS=quarantine_size_mb=16:thread_local_quarantine_size_kb=64 \
    "$build/tests/fuzz/fuzz_protocol" -runs=0 -close_fd_mask=3 "$corpus" > "$build/coverage-run.log" 2>&1
echo "inputs $(ls "$corpus" | wc -l)"
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$build/protocol.profdata"
llvm-cov report "$build/tests/fuzz/fuzz_protocol" -instr-profile="$build/protocol.profdata" "$root/driver"

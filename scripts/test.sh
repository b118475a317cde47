#!/usr/bin/env bash
# Builds the engine twice (optimised, and with address + undefined-behaviour
# sanitizers) and runs every test against both builds, then gives each
# libFuzzer target a short run (clang build; skipped without clang). Needs
# cmake, g++ and GoogleTest (Debian: apt-get install cmake g++ libgtest-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check_layers.sh
for tool in cmake g++; do
  command -v "$tool" > /dev/null || { echo "test.sh: needs $tool (Debian: apt-get install cmake g++ libgtest-dev)"; exit 1; }
done
# nproc counts the processors this process may use (its CPU affinity)
jobs=$(nproc)
for kind in release asan; do
  dir=build-test/$kind
  case $kind in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=address) ;;
  esac
  cmake -S . -B "$dir" "${flags[@]}" -DBUILD_TESTING=ON -DKORVANE_REQUIRE_TESTS=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $kind build"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
if command -v clang++ >/dev/null; then
  echo "== fuzz targets: short run"
  KORVANE_FUZZ_BUILD=build-test/fuzz bench/fuzz.sh "${KORVANE_FUZZ_SECONDS:-20}" 2
else
  echo "== fuzz targets: skipped (no clang++)"
fi

#!/usr/bin/env bash
# Book building speed: runs the engine's "build" command on a PGN file
# (default: the shipped default-book games) in a scratch folder and prints the
# number of games, the records written and the wall time.
# Usage: bench/book_build.sh [file.pgn] [half_plies]
set -euo pipefail
cd "$(dirname "$0")/.."
pgn=$(realpath "${1:-book/data/tcec-3200.pgn}")
plies=${2:-30}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target korvane >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/log"
echo "log off" > "$work/korvane.ini"
cp "$pgn" "$work/book.pgn"
printf 'build book.pgn book.dat 1048576 %s\nquit\n' "$plies" > "$work/commands.txt"
start=$(date +%s.%N)
(cd "$work" && "$OLDPWD/build-bench/korvane" < commands.txt > out.txt)
end=$(date +%s.%N)
games=$(tr '\r' '\n' < "$work/out.txt" | grep -c '^Game ' || true)
echo "nproc $(nproc)"
echo "pgn $pgn"
echo "games $games"
grep -E '^(w_positions|b_positions)' "$work/out.txt" | tr '\n' ' '; echo
grep -q '^Finished' "$work/out.txt" || { echo "build did not finish:"; tail -12 "$work/out.txt"; exit 1; }
echo "book bytes $(stat -c %s "$work/book.dat")"
awk -v a="$start" -v b="$end" 'BEGIN { printf "seconds %.2f\n", b - a }'

#!/usr/bin/env bash
# Includes point down only: a file may include its own folder and the folders
# below it, never one above. With a strict order no two folders can include
# each other in a circle. egbb/ is a library of its own and includes nothing
# of the engine; the book uses only the folders it is listed with below. The
# search thread's member functions are defined in search/ and smp/ alone. Prints every break of either rule; fails on any.
set -euo pipefail
cd "$(dirname "$0")/.."

# bottom first
layers=(base board eval search smp book driver)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}

# Folders that use less than everything below them: the book works on the
# position alone, it knows no evaluation, search or threads.
declare -A only=([book]="base board")
allowed() {   # allowed DIR TARGET: DIR has no narrower list, or TARGET is on it
  [ -z "${only[$1]:-}" ] && return 0
  [[ " ${only[$1]} " == *" $2 "* ]]
}

bad=0
for dir in "${layers[@]}" egbb; do
  [ -d "$dir" ] || continue
  mine=$(rank "$dir")
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [ "$target" = "$dir" ] && continue
    theirs=$(rank "$target")
    [ "$theirs" -lt 0 ] && [ "$target" != egbb ] && continue   # not an engine folder
    if [ "$dir" = egbb ] || [ "$target" = egbb ] || [ "$theirs" -gt "$mine" ] || ! allowed "$dir" "$target"; then
      echo "$file:$line: $dir/ must not include $target/: $text"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' -r "$dir" --include='*.h' --include='*.cpp' -H || true)
done

# The net (eval/nnue/) stands on the position alone: of eval/ it uses only
# its own folder, so the tools can take it without the hand-written terms.
while IFS=: read -r file line text; do
  echo "$file:$line: eval/nnue/ uses base/, board/ and itself only: $text"
  bad=1
done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' -r eval/nnue --include='*.h' --include='*.cpp' -H 2>/dev/null |
         grep -vE '#[[:space:]]*include[[:space:]]*"(base|board|eval/nnue)/' || true)

# The search thread's members belong to the search and the parallel search:
# the position, the evaluation, the book and the driver are handed what they
# need, they hang no code on it.
while IFS= read -r hit; do
  echo "$hit: SEARCHER members are defined in search/ or smp/ only"
  bad=1
done < <(grep -nE '^[A-Za-z].*\bSEARCHER::~?[A-Za-z_]+[[:space:]]*\(' -r base board eval book driver \
           --include='*.h' --include='*.cpp' -H || true)

if [ "$bad" -ne 0 ]; then
  echo "layers: includes must point down (${layers[*]}; book/ on ${only[book]}; eval/nnue/ on base board; egbb/ alone), SEARCHER members stay in search/ and smp/"
  exit 1
fi
echo "layers: ok (${layers[*]}; book/ on ${only[book]}; eval/nnue/ on base board; egbb/ alone)"

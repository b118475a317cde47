#!/usr/bin/env bash
# The search calls the parallel search only through the hooks it owns
# (search/parallel.h): no object file of search/ may need a symbol that one of
# smp/ defines. Includes cannot show this, since search/ and smp/ share the
# searcher's declarations; the linker's view can. Prints every such call and
# fails on any.
#   scripts/check_calls.sh OBJECT_FILE...   (the engine library's objects)
set -euo pipefail
search=() smp=()
for o in "$@"; do
  case $o in
    */search/*) search+=("$o") ;;
    */smp/*) smp+=("$o") ;;
  esac
done
[ ${#search[@]} -gt 0 ] && [ ${#smp[@]} -gt 0 ] || { echo "calls: no object files of search/ and smp/ given"; exit 1; }
# strong definitions only: inline functions are emitted weak wherever used
defined=$(nm --defined-only "${smp[@]}" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u)
needed=$(nm --undefined-only "${search[@]}" | awk '$1 == "U" { print $2 }' | sort -u)
bad=$(comm -12 <(echo "$defined") <(echo "$needed"))
if [ -n "$bad" ]; then
  echo "$bad" | c++filt | sed 's/^/search\/ calls smp\/ directly: /'
  echo "calls: search/ reaches smp/ only through parallel_hooks"
  exit 1
fi
echo "calls: ok (search/ reaches smp/ only through parallel_hooks)"

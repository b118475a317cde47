#!/usr/bin/env bash
# The search reads no input and runs no command: no object file of search/
# or smp/ may need a symbol that one of driver/ defines, and the object that
# defines SEARCHER::check_quit (the search's poll of the clock) may reach no
# table of hooks either, since a hook is how code above could be called from
# below. Prints every such call and fails on any.
#   scripts/check_input_path.sh OBJECT_FILE...   (the engine library's objects)
set -euo pipefail
below=() driver=()
for o in "$@"; do
  case $o in
    */search/*|*/smp/*) below+=("$o") ;;
    */driver/*) driver+=("$o") ;;
  esac
done
[ ${#below[@]} -gt 0 ] && [ ${#driver[@]} -gt 0 ] || { echo "input path: no object files of search/, smp/ and driver/ given"; exit 1; }
defined() { nm --defined-only "$@" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }
needed() { nm --undefined-only "$@" | awk '$1 == "U" { print $2 }' | sort -u; }
bad=0

up=$(comm -12 <(defined "${driver[@]}") <(needed "${below[@]}"))
if [ -n "$up" ]; then
  echo "$up" | c++filt | sed 's/^/search\/ or smp\/ calls driver\/: /'
  bad=1
fi

poll=""
for o in "${below[@]}"; do
  if nm --defined-only "$o" | awk '$2 == "T" { print $3 }' | c++filt | grep -qx 'SEARCHER::check_quit()'; then poll=$o; fi
done
if [ -z "$poll" ]; then
  echo "input path: no object of search/ defines SEARCHER::check_quit"
  exit 1
fi
# defined there or needed from elsewhere: either way check_quit could call through it
hooks=$(nm "$poll" | awk '{ print $NF }' | grep -E 'hooks|reporter' | sort -u || true)
if [ -n "$hooks" ]; then
  echo "$hooks" | c++filt | sed "s|^|$(basename "$poll") (check_quit) reaches a hook: |"
  bad=1
fi

if [ "$bad" -ne 0 ]; then
  echo "input path: the search never calls driver/, and check_quit reaches no hook"
  exit 1
fi
echo "input path: ok (search/ and smp/ call nothing of driver/; check_quit reaches no hook)"

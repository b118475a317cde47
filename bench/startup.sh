#!/usr/bin/env bash
# Start-up time: from starting the engine to its "feature done=1", as a front
# end sees it ("xboard" and "protover 2" sent at once), with the 3- and 4-man
# bitbases loading. Median, lowest and highest of RUNS starts per build; the
# builds take turns, so a change of machine load hits all of them alike. The
# processor time of a whole run (start-up, then "quit") is printed too: on a
# loaded machine it says more than the wall-clock figure.
#   bench/startup.sh [build-dir...]        (default: build; RUNS=31)
#   e.g. bench/startup.sh build-before build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build"
runs=${RUNS:-31}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dirs=()
for b in "$@"; do
    run=$(cd "$b" && pwd)/run
    [ -x "$run/korvane" ] && [ -f "$run/egbb/vantrix64.dll" ] || { echo "startup: no engine and bitbases in $run (build first)"; exit 1; }
    d=$work/${#dirs[@]}
    mkdir -p "$d"
    cp "$run/korvane" "$run/book.dat" "$d/"
    # the build's own settings, with its bitbases loaded from where they are
    grep -v '^egbb_path' "$run/korvane.ini" > "$d/korvane.ini"
    printf 'egbb_path %s/egbb/\negbb_load_type 1\n' "$run" >> "$d/korvane.ini"
    dirs+=("$d")
done
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), $runs starts each"
python3 - "$runs" "${dirs[@]}" "$@" << 'EOF'
import resource, statistics, subprocess, sys, time
runs = int(sys.argv[1])
rest = sys.argv[2:]
dirs, names = rest[:len(rest) // 2], rest[len(rest) // 2:]
times = {d: [] for d in dirs}
cpu = {d: [] for d in dirs}
for _ in range(runs):
    for d in dirs:
        r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        p = subprocess.Popen([d + "/korvane"], cwd=d, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        p.stdin.write("xboard\nprotover 2\n")
        p.stdin.flush()
        for line in p.stdout:
            if line.startswith("feature done=1"):
                break
        times[d].append((time.perf_counter() - t0) * 1000)
        p.stdin.write("quit\n")
        p.stdin.close()
        p.wait()
        r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[d].append((r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime) * 1000)
for d, name in zip(dirs, names):
    t = times[d]
    print(f"{name}: median {statistics.median(t):.1f} ms, lowest {min(t):.1f}, highest {max(t):.1f}; "
          f"processor time median {statistics.median(cpu[d]):.1f} ms")
EOF

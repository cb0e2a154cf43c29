#!/usr/bin/env bash
# Idle CPU of the ready screen with its animations (live dot, play-button pulse): shows the real
# main window on the ready screen under Xvfb inside a network namespace (scripted permission
# items, no network) and samples /proc/<pid>/stat over a window, for the application and for Xvfb.
# Also the same screen with reduced motion, where nothing should move.
# Usage: bench/app_ready_cpu.sh [path/to/pxappshots] [seconds]   (default build/release/bin/pxappshots, 10 s)
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
    bin=$2 seconds=$3 reduce=$4
    ticks=$(getconf CLK_TCK)
    cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    PEXORA_REDUCE_MOTION=$reduce QT_LOGGING_RULES='*.debug=false;*.info=false' XDG_RUNTIME_DIR=$out \
        "$bin" --out "$out" --state ready --wait 500 --hold $((seconds + 4)) >"$out/log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do grep -q 'shot ready' "$out/log" 2>/dev/null && break; sleep 0.1; done
    xpid=$(pgrep -n -x Xvfb || true)
    sleep 2 # caches rendered, animations running
    a=$(cpu "$pid"); xa=$( [ -n "$xpid" ] && cpu "$xpid" || echo 0 )
    sleep "$seconds"
    b=$(cpu "$pid"); xb=$( [ -n "$xpid" ] && cpu "$xpid" || echo 0 )
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    label=$([ "$reduce" = 1 ] && echo "ready, reduced motion" || echo "ready, animating")
    awk -v s="$label" -v d=$((b - a)) -v xd=$((xb - xa)) -v t="$ticks" -v n="$seconds" 'BEGIN {
        printf "%-22s app %5.1f%% of one core   Xvfb %5.1f%%\n", s, 100 * d / (t * n), 100 * xd / (t * n) }'
    exit 0
fi

here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/release/bin/pxappshots}")
seconds=${2:-10}
[ -x "$bin" ] || { echo "no pxappshots at $bin: build the pxappshots target first" >&2; exit 1; }
for reduce in 0 1; do
    "$here/tests/netns-run" xvfb-run -a -s "-screen 0 1400x900x24" "$here/bench/app_ready_cpu.sh" --inner "$bin" "$seconds" "$reduce"
done

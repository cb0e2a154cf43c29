#!/usr/bin/env bash
# CPU cost of the design system's animations: runs the design gallery under Xvfb inside a
# network namespace and samples /proc/<pid>/stat over a window, for four scenes:
#   tick    a 20-point widget repainted (drawing nothing) on every frame: what any 60 fps
#           animation costs here before it draws anything (event loop, repaint, flush to X)
#   radar   one sweeping radar on the background
#   all     the whole gallery animating (radar, live dots, status-pill waves, a spinner)
#   still   the whole gallery with reduced motion: nothing animates
# Usage: bench/gallery_cpu.sh [path/to/pxgallery] [seconds]   (default build-ui/bin/pxgallery, 10 s)
# Build the gallery optimised (CMAKE_BUILD_TYPE=Release) for figures that mean something.
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
    bin=$2 scene=$3 seconds=$4
    ticks=$(getconf CLK_TCK)
    cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
    case $scene in
        radar) scene_args=(--scene radar) reduce=0 ;;
        all) scene_args=(--scene all) reduce=0 ;;
        still) scene_args=(--scene all) reduce=1 ;;
        tick) scene_args=(--scene tick) reduce=0 ;;
        *) echo "unknown scene $scene" >&2; exit 2 ;;
    esac
    PEXORA_REDUCE_MOTION=$reduce "$bin" "${scene_args[@]}" --quit-after $((seconds + 4)) >/dev/null 2>&1 &
    pid=$!
    # The X server does the other half of every frame's work: the image transfer. Ours is the
    # one serving the display xvfb-run gave us.
    xpid=$(pgrep -n -f "^Xvfb ${DISPLAY} " || true)
    sleep 2 # start-up, first layout and cache renders are not what is measured
    a=$(cpu "$pid"); xa=$( [ -n "$xpid" ] && cpu "$xpid" || echo 0 )
    sleep "$seconds"
    b=$(cpu "$pid"); xb=$( [ -n "$xpid" ] && cpu "$xpid" || echo 0 )
    wait "$pid" || true
    awk -v s="$scene" -v d=$((b - a)) -v xd=$((xb - xa)) -v t="$ticks" -v n="$seconds" 'BEGIN {
        printf "%-6s pxgallery %5.1f%% of one core   Xvfb %5.1f%%\n", s, 100 * d / (t * n), 100 * xd / (t * n) }'
    exit 0
fi

here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build-ui/bin/pxgallery}")
seconds=${2:-10}
[ -x "$bin" ] || { echo "no gallery at $bin: build the pxgallery target first" >&2; exit 1; }
for scene in tick radar all still; do
    "$here/tests/netns-run" xvfb-run -a -s "-screen 0 1400x1000x24" "$here/bench/gallery_cpu.sh" --inner "$bin" "$scene" "$seconds"
done

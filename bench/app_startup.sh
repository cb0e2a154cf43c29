#!/usr/bin/env bash
# Time from process start to the first painted main window: runs the application N times under
# Xvfb inside a network namespace, each with fresh settings, and prints every run and the median.
# The application reports the time itself (PEXORA_REPORT_STARTUP=exit prints it and quits).
# Usage: bench/app_startup.sh [path/to/Pexora] [runs]   (default build/release/bin/Pexora, 15 runs)
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
    bin=$2 runs=$3
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    times=()
    for i in $(seq "$runs"); do
        rm -rf "$scratch"/*
        line=$(XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache \
               XDG_RUNTIME_DIR=$scratch PEXORA_REPORT_STARTUP=exit QT_LOGGING_RULES='*.debug=false;*.info=false' \
               timeout 20 "$bin" 2>&1 | grep 'first paint' || true)
        ms=$(sed -n 's/.*first paint \([0-9.]*\) ms.*/\1/p' <<<"$line")
        echo "run $i: ${line#pexora: }"
        [ -n "$ms" ] && times+=("$ms")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END {
        if (NR == 0) { print "no measurement"; exit 1 }
        m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        printf "first paint after process start: median %.0f ms, min %.0f ms, max %.0f ms (%d runs)\n", m, a[1], a[NR], NR }'
    exit 0
fi

here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/release/bin/Pexora}")
runs=${2:-15}
[ -x "$bin" ] || { echo "no application at $bin: build the Pexora target first" >&2; exit 1; }
"$here/tests/netns-run" xvfb-run -a -s "-screen 0 1400x900x24" "$here/bench/app_startup.sh" --inner "$bin" "$runs"

#!/usr/bin/env bash
# Time from process start to the first painted main window: runs the application N times under
# Xvfb inside a network namespace, each with fresh settings, and prints every run and the median.
# The application reports the time itself (PEXORA_REPORT_STARTUP=exit prints it and quits).
# Usage: bench/app_startup.sh [path/to/Pexora] [runs] [--stopped-keyring]
#   (default build/release/bin/Pexora, 15 runs). --stopped-keyring runs beside a private Secret
#   Service (tests/quorix/secret-service-run) whose daemon is stopped (SIGSTOP), so that it never
#   answers: the window must paint all the same.
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
    bin=$2 runs=$3 stopped=${4:-}
    scratch=$(mktemp -d)
    daemon=
    trap 'rm -rf "$scratch"; [ -z "$daemon" ] || kill -CONT "$daemon"' EXIT
    if [ -n "$stopped" ]; then
        daemon=$(gdbus call --session --dest org.freedesktop.DBus --object-path / \
                 --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
                 sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
        [ -n "$daemon" ] || { echo "no Secret Service daemon on the bus" >&2; exit 1; }
        kill -STOP "$daemon"
        echo "keyring daemon $daemon stopped"
    fi
    times=()
    for i in $(seq "$runs"); do
        rm -rf "$scratch"/*
        line=$(XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache \
               XDG_RUNTIME_DIR=$scratch PEXORA_REPORT_STARTUP=exit QT_LOGGING_RULES='*.debug=false;*.info=false' \
               timeout 60 "$bin" 2>&1 | grep 'first paint' || true)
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
if [ "${3:-}" = "--stopped-keyring" ]; then
    "$here/tests/netns-run" "$here/tests/quorix/secret-service-run" xvfb-run -a -s "-screen 0 1400x900x24" \
        "$here/bench/app_startup.sh" --inner "$bin" "$runs" stopped
else
    "$here/tests/netns-run" xvfb-run -a -s "-screen 0 1400x900x24" "$here/bench/app_startup.sh" --inner "$bin" "$runs"
fi

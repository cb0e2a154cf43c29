#!/usr/bin/env bash
# Times the detail screen's extended port scan (1,789 ports) of a host whose closed ports answer
# with a reset and of one that drops every answer, next to `nmap -sT -T4` over the same ports, in a
# lab inside a fresh network namespace. Extra arguments go to the driver (--window N, --runs N,
# --skip-silent, --no-nmap).
#
#   bench/detail_ports.sh [build-dir] [driver options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[[ $# -gt 0 ]] && shift
cmake --build "$build" --target bench_detail_ports >/dev/null
exec "$here/tests/netns-run" "$build/bench/bench_detail_ports" "$@"

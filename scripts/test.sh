#!/usr/bin/env bash
# Installs what the build and the tests need, builds every flavour (release with all its targets,
# ASan+UBSan, fuzzing), so that a compile error in any of them fails, and runs every test inside a
# fresh network namespace: the fuzzers briefly, then the whole suite under ASan+UBSan.
# PX_RELEASE_TESTS=1 also runs the suite in the release flavour.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase reports its wall time and the CPU time its programs used (what a machine with fewer
# cores pays): "phase" NAME START_SECONDS START_CPU.
# `times` counts this shell's finished children; it must run in this shell, not in a pipe.
cpu_file="$(mktemp)"
cpu() {
  times >"$cpu_file"
  CPU=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")
}
phase() { cpu; echo "test command: $1 took $((SECONDS - $2)) s, $((CPU - $3)) s of CPU"; }
started=$SECONDS
cpu; started_cpu=$CPU

t=$SECONDS; cpu; c=$CPU
[ "${PX_SKIP_INSTALL:-}" = 1 ] || scripts/install-deps.sh
phase "installing packages" "$t" "$c"

release_tests="${PX_RELEASE_TESTS:-0}"
for flavour in release asan fuzz; do
  t=$SECONDS; cpu; c=$CPU
  scripts/build.sh "$flavour" >/dev/null
  phase "the $flavour build" "$t" "$c"
done
t=$SECONDS; cpu; c=$CPU
trap 'phase "running the fuzzers and the suite" "$t" "$c"; phase "everything" "$started" "$started_cpu"; rm -f "$cpu_file"' EXIT

# The sanitizers' options and leak suppressions are built into the sanitized programs themselves
# (cmake/SanitizerDefaults.cpp.in), so that a test run by hand is checked the same way.
# A lab test that cannot build its lab fails here; only a test run by hand may skip instead.
unset PX_ALLOW_LAB_SKIP
jobs="${PX_TEST_JOBS:-$(nproc)}"
fuzz_seconds="${PX_FUZZ_SECONDS:-10}"

tests/netns-run bash -euo pipefail -c '
  jobs="$1"; fuzz_seconds="$2"; release_tests="$3"
  shopt -s nullglob
  for fuzzer in build/fuzz/fuzz/fuzz_*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
    name="${fuzzer##*/fuzz_}"
    scratch="$(mktemp -d)"
    seeds="fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    echo "fuzzing $name for ${fuzz_seconds}s"
    if ! "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 \
         "$scratch" $seeds >"$scratch.log" 2>&1; then
      tail -n 60 "$scratch.log"
      echo "fuzzer $name found a fault"
      exit 1
    fi
    rm -rf "$scratch" "$scratch.log"
  done
  # A failed test gets one second run; every test that needed it is listed with its first failure.
  suite() {
    local rc=0
    ctest --test-dir "$1" -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2 || rc=$?
    scripts/test-reruns.py "$1" || true
    return "$rc"
  }
  if [ "$release_tests" = 1 ]; then
    suite build/release
  fi
  suite build/asan
' netns-run "$jobs" "$fuzz_seconds" "$release_tests"

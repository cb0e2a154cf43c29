#!/usr/bin/env bash
# Configures and builds one flavour: release (default), asan or fuzz. Prints the build directory.
# Targets after the flavour build only those (and what they need); without any, the whole flavour.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
shift || true
jobs="${PX_JOBS:-$(nproc)}"
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
case "$flavour" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build/release -j "$jobs" "${targets[@]}" >&2
    ;;
  asan)
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPEXORA_SANITIZE=ON -DPEXORA_BUILD_BENCH=OFF >/dev/null
    cmake --build build/asan -j "$jobs" "${targets[@]}" >&2
    ;;
  fuzz)
    [ ${#targets[@]} -gt 0 ] || targets=(--target fuzzers)
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEXORA_BUILD_FUZZ=ON >/dev/null
    cmake --build build/fuzz -j "$jobs" "${targets[@]}" >&2
    ;;
  *)
    echo "usage: $0 [release|asan|fuzz] [target...]" >&2
    exit 2
    ;;
esac
echo "build/$flavour"

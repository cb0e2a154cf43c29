#!/usr/bin/env bash
# Configures and builds one flavour: release (default), asan or fuzz. Prints the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
jobs="${PX_JOBS:-$(nproc)}"
case "$flavour" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build/release -j "$jobs" >&2
    ;;
  asan)
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPEXORA_SANITIZE=ON -DPEXORA_BUILD_BENCH=OFF >/dev/null
    cmake --build build/asan -j "$jobs" >&2
    ;;
  fuzz)
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEXORA_BUILD_FUZZ=ON >/dev/null
    cmake --build build/fuzz -j "$jobs" --target fuzzers >&2
    ;;
  *)
    echo "usage: $0 [release|asan|fuzz]" >&2
    exit 2
    ;;
esac
echo "build/$flavour"

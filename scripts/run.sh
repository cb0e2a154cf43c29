#!/usr/bin/env bash
# Installs what Pexora needs, builds it and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${PX_SKIP_INSTALL:-}" = 1 ] || scripts/install-deps.sh
# Only the program and what it needs: the tests and benchmarks are the test command's to build.
scripts/build.sh release Pexora >/dev/null
# Installs for this user (PEXORA_PREFIX, default ~/.local): the program and its desktop entry,
# registered as the handler of the sign-in callback links.
cmake --install build/release --prefix "${PEXORA_PREFIX:-$HOME/.local}" >/dev/null
exec build/release/bin/Pexora "$@"

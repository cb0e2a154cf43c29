#!/usr/bin/env bash
# Installs what Pexora needs, builds it and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${PX_SKIP_INSTALL:-}" = 1 ] || scripts/install-deps.sh
scripts/build.sh release >/dev/null
exec build/release/bin/Pexora "$@"

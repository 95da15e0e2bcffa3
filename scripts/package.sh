#!/usr/bin/env bash
# Builds the Debian package into build/package/ (or $VD_BUILD_DIR/package/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd "${VD_BUILD_DIR:-build}"
cpack -G DEB

#!/usr/bin/env bash
# Builds the Debian package into build/package/ (or $VD_BUILD_DIR/package/). With --arch arm64 it is
# the Raspberry Pi's, cross-built in a build root of its own (scripts/cross/arm64.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=amd64
case "${1:-}" in
  "") ;;
  --arch) arch=${2:-} ;;
  --arch=*) arch=${1#--arch=} ;;
  *) arch= ;;
esac
case "$arch" in
  amd64) ;;
  arm64) exec bash scripts/cross/arm64.sh ;;
  *) echo "usage: package.sh [--arch amd64|arm64]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
bash scripts/build.sh
cd "${VD_BUILD_DIR:-build}"
cpack -G DEB

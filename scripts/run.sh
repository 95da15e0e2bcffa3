#!/usr/bin/env bash
# Installs what is missing, builds, and starts the display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh -DVD_BUILD_TESTS=OFF
exe=${VD_BUILD_DIR:-build}/src/vellmark_display
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No graphical display found: starting the display on a virtual X server (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe"
fi
exec "$exe"

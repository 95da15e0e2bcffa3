#!/usr/bin/env bash
# Installs whatever this machine is missing to build (and, with --test, to test) the display.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config libglib2.0-dev libgtk-4-dev libwebkitgtk-6.0-dev
  nlohmann-json3-dev libbrotli-dev libxss-dev xvfb xauth
  dpkg-dev file                                # the package's dependencies, computed from the binary
  gstreamer1.0-libav gstreamer1.0-plugins-bad) # framed H.264 video; the quiet sink where there is no sound
if [[ "${1:-}" == "--test" ]]; then
  packages+=(googletest libgtest-dev libbenchmark-dev xdotool x11-utils x11-xserver-utils imagemagick chromium
    libxfixes-dev                               # the pointer's image, read by the tests
    lintian desktop-file-utils appstream        # the package's checks
    cage xwayland wtype)                        # the kiosk session on Wayland
fi
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The page's packages, exactly as the lock file pins them.
stamp=web/node_modules/.installed-lock.json
if ! cmp -s web/package-lock.json "$stamp" 2>/dev/null; then
  echo "setup: npm ci"
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  cp web/package-lock.json "$stamp"
fi

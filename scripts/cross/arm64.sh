#!/usr/bin/env bash
# Makes the arm64 package, build/package/vellmark-display_<version>_arm64.deb (or under $VD_BUILD_DIR):
# cross-built in a Debian 12 root of its own (root.sh), its display-free unit tests run under qemu-user,
# packed there. Needs root (debootstrap, chroot, namespaces); never changes the host's packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
mkdir -p "${VD_BUILD_DIR:-build}"
build=$(realpath "${VD_BUILD_DIR:-build}")
root=$build/arm64-root cross=$build/arm64 logs=$build/arm64-logs
if [[ $(id -u) -ne 0 ]]; then
  echo "arm64: needs root: it makes a build root with debootstrap and enters it with chroot" >&2
  exit 1
fi
mkdir -p "$logs" "$build/package"
# Each step's output goes to its own log; a failure shows the log's end and one line naming the step.
step() {
  local log=$logs/$1.log what=$2 start=$SECONDS
  shift 2
  if ! "$@" >"$log" 2>&1; then
    tail -40 "$log" >&2
    echo "arm64: $what failed (log: $log)" >&2
    exit 1
  fi
  echo "arm64: $what done in $((SECONDS - start)) s"
}
inside() { bash "$src/scripts/cross/enter.sh" "$root" "$src" "$build" -- "$@"; }
emulated() { bash "$src/scripts/cross/enter.sh" --emulate "$root" "$src" "$build" -- "$@"; }

# The page's npm packages come from the host's npm: the root's may not trust this network's certificates.
page_packages() {
  command -v npm >/dev/null || { echo "npm is missing on the host: bash scripts/setup.sh installs it"; return 1; }
  cmp -s web/package-lock.json web/node_modules/.installed-lock.json && return
  (cd web && npm ci --no-audit --no-fund --loglevel=error) && cp web/package-lock.json web/node_modules/.installed-lock.json
}
step npm "the page's npm packages" page_packages
step root "the build root" bash scripts/cross/root.sh "$root"
# A build made in another root starts afresh.
if ! cmp -s "$root/.vd-root-key" "$cross/.vd-root-key"; then
  rm -rf "$cross"
  mkdir -p "$cross"
  cp "$root/.vd-root-key" "$cross/.vd-root-key"
fi
step configure configure inside cmake -S "$src" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$src/scripts/cross/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_BUILD_TESTS=ON
step build build inside cmake --build "$cross" -j"$(nproc)"
step test "the display-free unit tests under emulation" emulated \
  ctest --test-dir "$cross" -L display_free --no-tests=error --output-on-failure --timeout 300
grep -m1 'tests passed' "$logs/test.log"
rm -rf "$cross/package"
step package "the package" inside bash -c "cd '$cross' && cpack -G DEB"
deb=$(cd "$cross/package" && ls -- *_arm64.deb)
cp "$cross/package/$deb" "$build/package/$deb"
echo "arm64: $build/package/$deb"

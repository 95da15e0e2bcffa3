#!/usr/bin/env bash
# Makes or reuses the Debian 12 root that the arm64 package is built in: amd64 itself, with arm64 as a
# foreign architecture, Debian's cross compilers, the project's -dev packages for arm64 and qemu-user.
# A root of its own, since several of those -dev packages cannot be installed for two architectures at
# once: installing them for arm64 on the host would remove its amd64 ones. The host's packages are never
# changed; its apt configuration only names the mirrors.
#
# The finished root is kept as an archive in the cache folder ($VD_CROSS_CACHE, by default
# /var/cache/vellmark-display), keyed by this file and the mirrors, and made anew when a week old so that
# Debian's updates come in; a fresh clone on the same machine unpacks it instead of making it again. The
# downloaded packages are kept there too. Usage: root.sh ROOT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1
cache=${VD_CROSS_CACHE:-/var/cache/vellmark-display}
say() { echo "arm64 root: $*"; }

# Built for arm64: what scripts/setup.sh installs for the build, less what runs on the build machine.
arm64_dev=(libglib2.0-dev libgtk-4-dev libwebkitgtk-6.0-dev libbrotli-dev libxss-dev libxext-dev libsystemd-dev
  libwayland-dev libx11-dev libxfixes-dev libgtest-dev pkgconf)
# Run on the build machine: the cross compilers, the build tools, the page's build, the package's tools.
native=(crossbuild-essential-arm64 cmake make pkg-config qemu-user-static nodejs npm dpkg-dev file
  libwayland-bin wayland-protocols nlohmann-json3-dev)

mirrors=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' 'Target-Of: deb' |
  grep -E '^https?://[^ ]+ bookworm(-updates|-security)? ' | sort -u)
main=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$mirrors")
if [[ -z $main ]]; then
  echo "arm64 root: the host's apt configuration names no Debian 12 (bookworm) mirror" >&2
  exit 1
fi
key=$( (cat "$0"; echo "$mirrors") | sha256sum | cut -c1-16)
fresh() { [[ -n $(find "$1" -mtime -7 2>/dev/null) ]]; }
if fresh "$root/.vd-root-key" && [[ $(cat "$root/.vd-root-key") == "$key" ]]; then
  say "reusing $root"
  exit 0
fi

mkdir -p "$cache/debs/partial"
archive=$cache/arm64-root-$key.tar
if command -v zstd >/dev/null; then pack=(--zstd) archive+=.zst; else pack=(--gzip) archive+=.gz; fi
# One maker at a time per machine: a second waits, and then finds the archive the first one left.
exec 9>"$cache/arm64-root.lock"
flock 9
if fresh "$archive"; then
  say "unpacking $archive"
  rm -rf "$root" "$root.new"
  mkdir -p "$root.new"
  if tar -C "$root.new" "${pack[@]}" -xf "$archive" && [[ $(cat "$root.new/.vd-root-key") == "$key" ]]; then
    mv "$root.new" "$root"
    exit 0
  fi
  say "$archive does not unpack; making the root anew"
  rm -f "$archive"
fi

say "making $root from $main (a few minutes; the packages are kept in $cache/debs)"
rm -rf "$root.new"
mkdir -p "$(dirname "$root")"
# debootstrap itself, unpacked from Debian's package rather than installed on the host.
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
(cd "$tools" && apt-get download -q debootstrap >/dev/null 2>&1 ||
  { apt-get update -qq && apt-get download -q debootstrap >/dev/null; })
dpkg-deb -x "$tools"/debootstrap_*.deb "$tools"
DEBOOTSTRAP_DIR=$tools/usr/share/debootstrap "$tools/usr/sbin/debootstrap" --variant=minbase \
  --cache-dir="$cache/debs" bookworm "$root.new" "$main" >"$tools/debootstrap.log" 2>&1 ||
  { tail -20 "$tools/debootstrap.log"; echo "arm64 root: debootstrap failed" >&2; exit 1; }

sed 's/^/deb [arch=amd64,arm64] /' <<<"$mirrors" >"$root.new/etc/apt/sources.list"
cat >"$root.new/var/tmp/install.sh" <<INSTALL
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture arm64
apt-get update -qq -o Acquire::Retries=3
apt-get upgrade -y -q -o Acquire::Retries=3 -o Dir::Cache::Archives=$cache/debs/
# gobject-introspection:arm64, which the real libgirepository1.0-dev:arm64 needs, wants python3:arm64
# beside the host's python3; the C++ build needs nothing of it, so an empty package of the same version
# stands in for it.
version=\$(apt-cache show --no-all-versions libgirepository1.0-dev:arm64 | sed -n 's/^Version: //p')
mkdir -p /tmp/standin/DEBIAN
printf '%s\n' 'Package: libgirepository1.0-dev' "Version: \$version" 'Architecture: arm64' 'Multi-Arch: same' \
  'Maintainer: Vellmark Display <mara@vellmark.com>' 'Description: empty stand-in for the cross build' \
  >/tmp/standin/DEBIAN/control
dpkg-deb -b /tmp/standin /tmp/standin.deb >/dev/null
dpkg -i /tmp/standin.deb >/dev/null
apt-mark hold libgirepository1.0-dev:arm64 >/dev/null
apt-get install -y -q --no-install-recommends -o Acquire::Retries=3 -o Dir::Cache::Archives=$cache/debs/ \
  ${native[*]} ${arm64_dev[*]/%/:arm64}
INSTALL
bash "$here/enter.sh" "$root.new" "$cache/debs" -- bash /var/tmp/install.sh >"$tools/install.log" 2>&1 ||
  { tail -30 "$tools/install.log"; echo "arm64 root: installing the build's packages failed" >&2; exit 1; }
rm -f "$root.new/var/tmp/install.sh"
echo "$key" >"$root.new/.vd-root-key"
# Only the packages this root holds stay in the cache, so that it does not grow with every update.
chroot "$root.new" dpkg-query -W -f '${Package}_${Version}_${Architecture}.deb\n' | sed 's/:/%3a/g' | sort >"$tools/kept"
find "$cache/debs" -maxdepth 1 -name '*.deb' -printf '%f\n' | sort | comm -23 - "$tools/kept" |
  (cd "$cache/debs" && xargs -r rm -f --)

say "keeping it as $archive"
rm -f "$cache"/arm64-root-*.tar.*
tar -C "$root.new" "${pack[@]}" -cf "$archive.part" .
mv "$archive.part" "$archive"
rm -rf "$root"
mv "$root.new" "$root"

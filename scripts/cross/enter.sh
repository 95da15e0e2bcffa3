#!/usr/bin/env bash
# Runs a command in the cross-build root, with the given folders at their own paths there. It runs in
# namespaces of its own, so that nothing stays mounted on the host once it ends. With --emulate it runs
# in a user namespace whose own binfmt_misc starts arm64 programs through the root's qemu, as tests that
# start programs themselves need; the host's handlers are left alone.
# Usage: enter.sh [--emulate] ROOT FOLDER... -- COMMAND...
set -euo pipefail
if [[ ${1:-} == --in-namespace ]]; then
  shift
  emulate=$1 root=$2
  shift 2
  # The root a mount of its own, as WebKit's sandbox (bwrap) wants of the / it finds.
  mount --bind "$root" "$root"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  while [[ $1 != -- ]]; do
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    shift
  done
  shift
  if ((emulate)); then
    # The root's own handler line gives the ELF header to match; the interpreter is opened now (F), from
    # outside the root.
    line=$(grep -v '^#' "$root/usr/lib/binfmt.d/qemu-aarch64.conf")
    IFS=: read -r _ _ type offset magic mask _ <<<"$line"
    mkdir -p "$root/run/binfmt"
    mount -t binfmt_misc binfmt_misc "$root/run/binfmt"
    printf ':qemu-aarch64:%s:%s:%s:%s:%s:F' "$type" "$offset" "$magic" "$mask" \
      "$root/usr/bin/qemu-aarch64-static" >"$root/run/binfmt/register"
  fi
  # This shell stays as the namespace's first process, which the kernel gives no signal it has no
  # handler for, and which ends every other process there when it ends.
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" &
  child=$!
  trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
  status=0
  wait $child || status=$?
  while kill -0 $child 2>/dev/null; do wait $child && status=0 || status=$?; done
  exit $status
fi

emulate=0
if [[ ${1:-} == --emulate ]]; then emulate=1; shift; fi
root=$(realpath "$1")
shift
folders=()
while [[ $# -gt 0 && $1 != -- ]]; do folders+=("$(realpath "$1")"); shift; done
[[ ${1:-} == -- ]] || { echo "usage: enter.sh [--emulate] ROOT FOLDER... -- COMMAND..." >&2; exit 2; }
shift
if ((emulate)); then
  namespaces=(--user --map-root-user --mount --pid --fork)
else
  namespaces=(--mount --pid --fork)
fi
exec unshare "${namespaces[@]}" --kill-child --propagation private -- \
  bash "$(realpath "$0")" --in-namespace "$emulate" "$root" "${folders[@]}" -- "$@"

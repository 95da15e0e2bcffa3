#!/usr/bin/env bash
# Fails when a source file includes a layer above its own. Layers, lowest first:
# base < content < config < sys < bridge < display < app; store builds on sys and bridge only; the backend
# (gtk/) on display; the program (src/*.cpp) on all but the backend. tools/ build on base and content.
# Each folder lists the include prefixes it must not use; the most specific folder applies.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

program='"embed/ "lib.hpp "commands.hpp'
platform='<gtk/ <gdk/ <gsk/ <webkit/ <jsc/ <X11/ <wayland-'
rules=(
  "src/base|\"content/ \"config/ \"sys/ \"bridge/ \"display/ \"app/ \"store/ \"gtk/ $program $platform"
  "src/content|\"config/ \"sys/ \"bridge/ \"display/ \"app/ \"store/ \"gtk/ $program $platform"
  "src/config|\"sys/ \"bridge/ \"display/ \"app/ \"store/ \"gtk/ $program $platform"
  "src/sys|\"bridge/ \"display/ \"app/ \"store/ \"gtk/ $program $platform"
  "src/bridge|\"display/ \"app/ \"store/ \"gtk/ $program $platform"
  "src/display|\"app/ \"store/ \"gtk/ $program $platform"
  "src/app|\"store/ \"gtk/ $program $platform"
  "src/store|\"display/ \"app/ \"gtk/ $program $platform"
  "src/gtk|\"app/ \"store/ $program"
  "src|\"gtk/ \"embed/ $platform"
  "tools|\"config/ \"sys/ \"bridge/ \"display/ \"app/ \"store/ \"gtk/ \"lib.hpp \"commands.hpp $platform"
)

rule_for() {
  local dir=$1 best="" best_len=-1 entry folder
  for entry in "${rules[@]}"; do
    folder=${entry%%|*}
    if [[ $dir == "$folder" || $dir == "$folder"/* ]] && ((${#folder} > best_len)); then
      best=${entry#*|}
      best_len=${#folder}
    fi
  done
  printf '%s' "$best"
}

status=0
while IFS= read -r file; do
  forbidden=$(rule_for "$(dirname "$file")")
  [[ -n $forbidden ]] || continue
  while IFS= read -r line; do
    target=${line#*#include}
    target=${target#"${target%%[!	 ]*}"}
    for prefix in $forbidden; do
      if [[ $target == "$prefix"* ]]; then
        echo "$file: $line (upward from $(dirname "$file"))"
        status=1
      fi
    done
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find src tools -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.hpp.in' \) | sort)

# The service manager's library stays in the one unit that speaks its protocol.
while IFS= read -r file; do
  [[ $file == src/display/notify.cpp ]] && continue
  if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<systemd/' "$file"; then
    echo "$file: includes libsystemd outside src/display/notify.cpp"
    status=1
  fi
done < <(find src tools -type f \( -name '*.cpp' -o -name '*.hpp' \) | sort)

# Only the backend's build looks the toolkit and WebKit up; the benchmark's own client is no part of the
# program.
while IFS= read -r file; do
  case $file in src/gtk/* | bench/*) continue ;; esac
  if grep -nE 'pkg_check_modules\(.*(gtk4|webkitgtk)' "$file"; then
    echo "$file: looks up GTK or WebKit outside src/gtk"
    status=1
  fi
done < <(find . -name CMakeLists.txt -not -path './build*' -not -path './web/node_modules/*' -not -path './bench/node_modules/*' | sed 's|^\./||' | sort)
exit $status

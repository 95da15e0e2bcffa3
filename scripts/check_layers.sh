#!/usr/bin/env bash
# Fails when a source file includes a layer above its own. Layers, lowest first:
# base < content < config < shell < store and shell/gtk < the program (src/*.cpp); tools/ build on base and content.
# Each folder lists the include prefixes it must not use; the most specific folder applies.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

ours='"config/ "content/ "shell/ "store/ "embed/ "lib.hpp "commands.hpp'
platform='<gtk/ <gdk/ <gsk/ <webkit/ <jsc/ <X11/ <wayland-'
rules=(
  "src/base|$ours $platform"
  "src/content|\"config/ \"shell/ \"store/ \"embed/ \"lib.hpp \"commands.hpp $platform"
  "src/config|\"shell/ \"store/ \"embed/ \"lib.hpp \"commands.hpp $platform"
  "src/shell|\"shell/gtk/ \"store/ \"embed/ \"lib.hpp \"commands.hpp $platform"
  "src/shell/gtk|\"store/ \"embed/ \"lib.hpp \"commands.hpp"
  "src/store|\"shell/gtk/ \"embed/ \"lib.hpp \"commands.hpp $platform"
  "src|\"shell/gtk/ \"embed/ $platform"
  "tools|\"config/ \"shell/ \"store/ \"lib.hpp \"commands.hpp $platform"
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

# Only the backend's build looks the toolkit and WebKit up; the benchmark's own client is no part of the
# program.
while IFS= read -r file; do
  case $file in src/shell/gtk/* | bench/*) continue ;; esac
  if grep -nE 'pkg_check_modules\(.*(gtk4|webkitgtk)' "$file"; then
    echo "$file: looks up GTK or WebKit outside src/shell/gtk"
    status=1
  fi
done < <(find . -name CMakeLists.txt -not -path './build*' -not -path './web/node_modules/*' -not -path './bench/node_modules/*' | sed 's|^\./||' | sort)
exit $status

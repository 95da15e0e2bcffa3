#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what the committed .clang-format makes of it; with --fix,
# formats them in place instead.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
fix=${2:-}
files=()
while IFS= read -r file; do files+=("$file"); done < <(
  find src tools tests bench -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.hpp.in' \) -not -path '*/node_modules/*' | sort)
if [[ $fix == --fix ]]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
status=0
for file in "${files[@]}"; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    echo "$file: not as .clang-format has it (scripts/check_format.sh . --fix formats it)"
    status=1
  fi
done
exit $status

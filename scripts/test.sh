#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
export VD_TEST_OUTPUT=${VD_TEST_OUTPUT:-$PWD/${VD_BUILD_DIR:-build}/test-output}
mkdir -p "$VD_TEST_OUTPUT"
bash scripts/build.sh -DVD_BUILD_TESTS=ON
status=0
(cd "${VD_BUILD_DIR:-build}" && ctest --output-on-failure --timeout 300) || status=1
(cd web && npm test) || status=1
(cd web && npm run test:browser) || status=1
# The Raspberry Pi's package: cross-built, its unit tests under emulation (scripts/cross/), then checked
# beside the amd64 package that the package test above left.
if bash scripts/package.sh --arch arm64; then
  node --test tests/cross/arm64_package.test.mjs || status=1
else
  echo "test: the arm64 package could not be made (see the lines above)" >&2
  status=1
fi
exit $status

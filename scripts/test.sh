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
exit $status

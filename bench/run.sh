#!/usr/bin/env bash
# The whole benchmark in one command: dependencies, a build with the benchmarks, the runs, the table.
# Extra arguments go to the driver (e.g. --runs=3 --reloads=200). Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test
# The real content the benchmark shows (chart.js, reveal.js) is its own dev dependency.
(cd bench && npm ci --no-audit --no-fund --loglevel=error)
cmake -S . -B build-bench -DVD_BUILD_BENCH=ON -DVD_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j2
node bench/driver.js --build=build-bench "$@"

#!/usr/bin/env bash
# The benchmark in one command: dependencies, a build with the benchmarks, the runs, the table.
# Arguments go to the driver; none runs the quick parts (about 10 minutes). The long parts run by name,
# e.g. --parts=leak --leak-minutes=10, and --compare-build=DIR runs a second build's display beside
# this one's (bench/README.md). Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test
# Netdata's live dashboard is one of the pages shown: Debian's package, started by the bench on a port and
# from folders of its own (bench/netdata.js). Where the package starts its own service, that is left alone.
if [[ " $* " == *netdata* ]] && ! dpkg-query -W -f='${Status}' netdata 2>/dev/null | grep -q "install ok installed"; then
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
  echo "bench: installing netdata"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq netdata >/dev/null
fi
# The real content the benchmark shows (chart.js, reveal.js) is its own dev dependency.
(cd bench && npm ci --no-audit --no-fund --loglevel=error)
cmake -S . -B build-bench -DVD_BUILD_BENCH=ON -DVD_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j2
node bench/driver.js --build=build-bench "$@"

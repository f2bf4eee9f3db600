#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# some are missing. Usage: tools/install-deps.sh [run|test|bench]
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libpng-dev libcli11-dev libsdl2-dev)
if [ "${1:-run}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils)
fi
if [ "${1:-run}" = bench ]; then   # the benchmarks and tools/plot_cost.sh
    packages+=(libbenchmark-dev gnuplot-nox)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

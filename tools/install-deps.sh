#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# some are missing. Usage: tools/install-deps.sh [run|rom|test|bench]
#   run    the PC build and its window
#   rom    also the handheld build (ARM cross compiler, C library) and the emulator
#   test   everything the tests need, both emulator checks included (melonDS
#          runs under Node.js, its package fetched with npm, unpacked with 7zz)
#   bench  the benchmarks and tools/plot_cost.sh
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libpng-dev libcli11-dev libsdl2-dev)
rom=(gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib desmume)
case "${1:-run}" in
run) ;;
rom) packages+=("${rom[@]}") ;;
test) packages+=("${rom[@]}" qemu-user libgtest-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils x11-apps dosfstools mtools
      7zip nodejs)
      # Some builds of nodejs bring npm and conflict with Debian's package.
      command -v npm >/dev/null || packages+=(npm) ;;
bench) packages+=(libbenchmark-dev gnuplot-nox) ;;
*) echo "install-deps: unknown set '$1' (run, rom, test or bench)" >&2; exit 2 ;;
esac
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

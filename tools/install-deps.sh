#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# some are missing. Usage: tools/install-deps.sh [run|rom|web|test|bench]
#   run    the PC build and its window
#   rom    also the handheld build (ARM cross compiler, C library) and the emulator
#   web    also the browser build (emscripten, with acorn for its optimiser),
#          Node.js for its server, and its tests' Chromium and puppeteer-core
#          (npm, pinned in tests/web/package-lock.json)
#   test   everything the tests need, both emulator checks and the browser's
#          included (melonDS runs under Node.js, its package fetched with npm,
#          unpacked with 7zz)
#   bench  the benchmarks and tools/plot_cost.sh
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libpng-dev libcli11-dev libsdl2-dev)
rom=(gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib desmume)
web=(emscripten node-acorn chromium nodejs)
mode=${1:-run}
case "$mode" in
run) ;;
rom) packages+=("${rom[@]}") ;;
web) packages+=("${web[@]}") ;;
test) packages+=("${rom[@]}" "${web[@]}" qemu-user libgtest-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils
      x11-apps dosfstools mtools 7zip) ;;
bench) packages+=(libbenchmark-dev gnuplot-nox) ;;
*) echo "install-deps: unknown set '$1' (run, rom, web, test or bench)" >&2; exit 2 ;;
esac
# Some builds of nodejs bring npm and conflict with Debian's package.
case "$mode" in web|test) command -v npm >/dev/null || packages+=(npm) ;; esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The browser tests' puppeteer-core, at the version the lock file pins; it
# drives Debian's Chromium and downloads no browser of its own.
case "$mode" in
web|test)
    lock=tests/web/package-lock.json installed=tests/web/node_modules/.installed-lock.json
    if ! cmp -s "$lock" "$installed" 2>/dev/null; then
        echo "installing: puppeteer-core (npm, $lock)" >&2
        (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
        cp "$lock" "$installed"
    fi ;;
esac

#!/usr/bin/env bash
# Builds the handheld ROM, build-nds/blockworld.nds, with Debian's ARM cross
# compiler. The ROM packer and the key-table generator are host programs of the
# PC build (build/), built first. With --test-roms it also builds the test ROMs
# of tests/rom/views.txt (build-nds/test-NAME.nds) and the scene ROM of the
# generated test scenes (build-nds/scenes.nds).
# Usage: tools/build-rom.sh [--test-roms]
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(rom)
[ "${1:-}" = --test-roms ] && targets+=(test-roms)
if ! command -v arm-none-eabi-g++ >/dev/null; then
    echo "build-rom: arm-none-eabi-g++ is missing (Debian: gcc-arm-none-eabi libnewlib-arm-none-eabi)" >&2
    exit 1
fi
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build ndspack keytable >/dev/null
cmake -S . -B build-nds -G Ninja -DBLOCKWORLD_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-none-eabi.cmake" -DBLOCKWORLD_HOST_TOOLS="$PWD/build" >/dev/null
log=build-nds/build.log
if ! ninja -C build-nds "${targets[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-rom: the build failed (the log is above and in $log)" >&2
    exit 1
fi
grep '^ndspack:' "$log" || true

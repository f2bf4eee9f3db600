#!/usr/bin/env bash
# Makes sure the melonDS core is unpacked in build/melonds/core and prints that
# folder: the libretro core of the pinned npm package @emulatorjs/core-melonds,
# whose melonds-wasm.data (a 7-zip archive) holds melonds_libretro.js and
# melonds_libretro.wasm. The package is fetched once with npm pack and reused.
# Exits 1 with one line on stderr when a tool is missing or the package cannot
# be fetched or unpacked.
# Usage: tests/rom/melonds_core.sh   (prints the core's folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
package=@emulatorjs/core-melonds@4.2.3
cache=$root/build/melonds
core=$cache/core

fail() { echo "melonDS core: $*" >&2; exit 1; }
if [ ! -f "$core/melonds_libretro.wasm" ] || [ ! -f "$core/melonds_libretro.js" ]; then
    for tool in npm 7zz; do
        command -v "$tool" >/dev/null || fail "$tool is missing"
    done
    rm -rf "$cache"
    mkdir -p "$core"
    (cd "$cache" && npm pack --loglevel=error "$package" >npm.log 2>&1) \
        || fail "cannot download $package with npm pack: $(grep -m1 'Error' "$cache/npm.log" || tail -1 "$cache/npm.log")"
    tar -xzf "$cache"/emulatorjs-core-melonds-*.tgz -C "$cache" package/melonds-wasm.data \
        || fail "$package holds no package/melonds-wasm.data"
    7zz x -y -o"$core" "$cache/package/melonds-wasm.data" >"$cache/7zz.log" \
        || fail "7zz cannot unpack melonds-wasm.data: $(tail -1 "$cache/7zz.log")"
    [ -f "$core/melonds_libretro.wasm" ] || fail "melonds-wasm.data holds no melonds_libretro.wasm"
fi
echo "$core"

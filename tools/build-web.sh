#!/usr/bin/env bash
# Builds the browser build with Debian's emscripten: build-web/index.html,
# page.js, blockworld.js and blockworld.wasm (the CMake tree in build-web/obj),
# and prints their sizes.
# Usage: tools/build-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v emcmake >/dev/null || ! command -v em++ >/dev/null; then
    echo "build-web: emscripten is missing (Debian: emscripten node-acorn; tools/install-deps.sh web)" >&2
    exit 1
fi
# emcc's JavaScript optimiser needs acorn, which Debian's node-acorn installs.
acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn/package.json$' || true)
if [ -z "$acorn" ]; then
    echo "build-web: acorn is missing (Debian: node-acorn)" >&2
    exit 1
fi
export NODE_PATH
NODE_PATH=$(dirname "$(dirname "$acorn")")
mkdir -p build-web
log=build-web/build.log
if ! { emcmake cmake -S . -B build-web/obj -G Ninja -DCMAKE_BUILD_TYPE=Release -DBLOCKWORLD_WERROR=ON \
        -DBLOCKWORLD_WEB_OUT="$PWD/build-web" && ninja -C build-web/obj; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-web: the build failed (the log is above and in $log)" >&2
    exit 1
fi
wasm=$(stat -c %s build-web/blockworld.wasm)
js=$(stat -c %s build-web/blockworld.js)
echo "build-web: build-web/blockworld.wasm $wasm bytes, blockworld.js $js bytes, together $((wasm + js))"

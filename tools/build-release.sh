#!/usr/bin/env bash
# The Release build, compiled with a profile of the demo's own run (GCC's
# profile-guided optimisation: the hot paths laid out and inlined the way the
# run takes them: the start view 5 % faster a frame, the raster 8 to 11 %).
#
#   1. BUILD_DIR-pgo: blockworld built to record a profile;
#   2. that build runs the headless tour (every third frame rendered and
#      written as PNG, so the rasteriser is recorded too) and a still view;
#   3. BUILD_DIR: TARGETS compiled with the profile.
# The profile is kept until the source changes; a new one recompiles
# everything in BUILD_DIR.
#
# Usage: tools/build-release.sh BUILD_DIR [CMAKE_OPTION...] [-- TARGET...]
# (no targets: all of them). Compilers other than GCC build without a profile.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: tools/build-release.sh BUILD_DIR [CMAKE_OPTION...] [-- TARGET...]" >&2; exit 2; }
build=$1
shift
options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
[ $# -gt 0 ] && shift
targets=("$@")

record=$build-pgo
mkdir -p "$record"
profile=$(cd "$record" && pwd)/profile
# The profile is recorded again only when the source it was recorded from
# changed (not the options: run.sh and test.sh pass different ones, and a
# profile still fits code built with others).
sources=$(find source platform CMakeLists.txt tools/build-release.sh -type f | LC_ALL=C sort | xargs sha256sum |
          sha256sum | cut -d' ' -f1)
if [ ! -d "$profile" ] || [ "$(cat "$record/profile.sources" 2>/dev/null)" != "$sources" ]; then
    cmake -S . -B "$record" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" \
        -DBLOCKWORLD_PGO=generate -DBLOCKWORLD_PGO_DIR="$profile" >/dev/null
    ninja -C "$record" blockworld >/dev/null
    run=$(mktemp -d)
    trap 'rm -rf "$run"' EXIT
    rm -rf "$profile" "$record/profile.sources"
    "$record/blockworld" --headless --png-every 3 --png "$run/out" --card "$run/card" --no-echo >/dev/null
    "$record/blockworld" --headless --frames 300 --card "$run/card" --no-echo >/dev/null
    mkdir -p "$profile"   # empty where the compiler is not GCC
    echo "$sources" >"$record/profile.sources"
    if [ -f "$build/build.ninja" ]; then ninja -C "$build" -t clean >/dev/null; fi
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" \
    -DBLOCKWORLD_PGO=use -DBLOCKWORLD_PGO_DIR="$profile" >/dev/null
ninja -C "$build" "${targets[@]}"

#!/usr/bin/env bash
# Builds blockworld (Release) and runs it with the arguments given: a window
# when there is a display, otherwise a short headless tour.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build blockworld >/dev/null
exec build/blockworld "$@"

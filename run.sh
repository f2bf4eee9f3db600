#!/usr/bin/env bash
# Builds blockworld (Release) and runs it with the arguments given: a window
# when there is a display, otherwise a short headless tour.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
log=build/run-build.log
mkdir -p build
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build blockworld; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: the build failed (the log is above and in $log)" >&2
    exit 1
fi
exec build/blockworld "$@"

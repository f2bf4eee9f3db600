#!/usr/bin/env bash
# Builds blockworld (Release, optimised with a profile of its own run) and runs
# it with the arguments given: a window when there is a display, otherwise a
# short headless tour. With --rom it builds the handheld ROM instead and starts
# it in Debian's emulator where there is a display.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --rom ]; then
    tools/install-deps.sh rom
    tools/build-rom.sh
    rom=$PWD/build-nds/blockworld.nds
    if [ -z "${DISPLAY:-}" ]; then
        echo "run.sh: no display to run the emulator on; the ROM is $rom"
        exit 0
    fi
    exec /usr/games/desmume-cli "$rom"
fi
tools/install-deps.sh run
log=build/run-build.log
mkdir -p build
if ! tools/build-release.sh build -- blockworld >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: the build failed (the log is above and in $log)" >&2
    exit 1
fi
exec build/blockworld "$@"

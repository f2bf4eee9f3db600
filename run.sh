#!/usr/bin/env bash
# Builds blockworld (Release, optimised with a profile of its own run) and runs
# it with the arguments given: a window when there is a display, otherwise a
# short headless tour. With --rom it builds the handheld ROM instead and starts
# it in Debian's emulator where there is a display. With --web it builds the
# browser build (build-web/) and serves it on 127.0.0.1, at an address it
# prints; --web --no-serve only builds it.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --web ]; then
    case "${2:-}" in
    "" | --no-serve) ;;
    *) echo "run.sh: after --web only --no-serve may follow, not '$2'" >&2; exit 2 ;;
    esac
    tools/install-deps.sh web
    tools/build-web.sh
    if [ "${2:-}" = --no-serve ]; then
        echo "run.sh: the page is build-web/index.html; serve the folder over http to open it"
        exit 0
    fi
    exec node platform/web/serve.js build-web 0
fi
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

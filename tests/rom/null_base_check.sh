#!/usr/bin/env bash
# Runs the handheld build's null_base program (tests/rom/null_base.cpp, built
# with the ROMs' compiler flags) under qemu-arm: it fails when the compiler has
# dropped stores that a loop addressed from a null base reads back.
# Usage: tests/rom/null_base_check.sh   (after tools/build-rom.sh --test-roms)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$root/build-nds/platform/nds/null_base.elf

fail() { echo "null base check: $*" >&2; exit 1; }
command -v qemu-arm >/dev/null || fail "qemu-arm is missing (Debian: qemu-user)"
[ -f "$program" ] || fail "$program is missing (tools/build-rom.sh --test-roms builds it)"
qemu-arm "$program" || fail "the handheld build dropped stores (the lines above)"
echo "null base check: passed"

#!/usr/bin/env bash
# Regenerates the golden pictures in tests/golden/ from the current build,
# after a reviewed change to what the machine draws. Usage: tools/update_goldens.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/blockworld"
[ -x "$bin" ] || { echo "update_goldens: build $bin first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The first frame: target at the origin, heading 90.
(cd "$work" && "$OLDPWD/$bin" --headless --frames 1 --no-echo --png first >/dev/null)
# The frame after 120 passes holding L: heading 210.
printf '0-119 L\n' >"$work/keys.txt"
(cd "$work" && "$OLDPWD/$bin" --headless --frames 121 --no-echo --keys keys.txt --png turned >/dev/null)
cp "$work/first/top.png" tests/golden/first-frame-top.png
cp "$work/first/bottom.png" tests/golden/first-frame-bottom.png
cp "$work/turned/top.png" tests/golden/after-120-L-top.png
echo "update_goldens: wrote tests/golden/*.png; look at them before committing"

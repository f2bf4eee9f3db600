#!/usr/bin/env bash
# Boots each test ROM of views.txt in Debian's emulator of the handheld under
# Xvfb, grabs both screens once the ROM has stopped at its last pass, quits the
# emulator with Escape, and compares the screens with the PC build's of the same
# key script and pass (screencheck). A view marked "card" runs with a FAT card
# image made by mkfs.fat: the SHOT.BMP the ROM left there is read back with
# mtools and compared with the PC build's shot.bmp, and the volume must pass
# fsck.fat. A view marked "leftovers" (a ROM that starts after a flash card
# menu's state) must also show the very screens, and save the very picture, of
# the plain view above it with the same script, frames and card. A missing
# tool, or a list naming no view, fails the check: it never passes without
# running.
# Usage: tests/rom/emulator_check.sh   (after the PC build in build/ and
#        tools/build-rom.sh --test-roms)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
views=$root/tests/rom/views.txt
emulator=/usr/games/desmume-cli
blockworld=$root/build/blockworld
screencheck=$root/build/screencheck
started=$(date +%s%N)

fail() { echo "emulator check: $*" >&2; exit 1; }
for tool in Xvfb xwd xdotool xdpyinfo mkfs.fat mcopy fsck.fat "$emulator" "$blockworld" "$screencheck"; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

work=$(mktemp -d /tmp/blockworld-emulator.XXXXXX)
xvfb_pid=""
emulator_pid=""
cleanup() {
    [ -n "$emulator_pid" ] && kill -9 "$emulator_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: -noreset keeps the server up between emulator runs.
for n in $(seq 70 99); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
[ -n "${display:-}" ] || fail "no free X display number"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start: $(tail -1 "$work/xvfb.log")"
export DISPLAY=$display XDG_CONFIG_HOME=$work/config

grab() { xwd -root -silent >"$1"; }

# Starts the emulator on a ROM in a scratch folder (it drops a save file beside the ROM).
start_emulator() {
    local dir=$1 card=()
    # The card option serves the image through a driver patched into the ROM.
    [ -f "$dir/card.img" ] && card=(--load-type=1 --cflash-image="$dir/card.img")
    (cd "$dir" && exec "$emulator" --disable-sound --disable-limiter "${card[@]}" "$dir/rom.nds" \
        >"$dir/emulator.log" 2>&1) &
    emulator_pid=$!
}

# Waits until the ROM has stopped: the screens changed since the first grab and
# then stayed the same for 4 s (a running demo prints a line every 60 blanks,
# which the emulator reaches in under a second, and in 4 s even at 15 frames a
# second on a loaded machine).
wait_until_stopped() {
    local dir=$1 first="" last="" since=0 now
    for _ in $(seq 160); do
        sleep 0.25
        kill -0 "$emulator_pid" 2>/dev/null || return 1
        grab "$dir/grab.xwd"
        now=$(md5sum <"$dir/grab.xwd")
        [ -n "$first" ] || first=$now
        if [ "$now" != "$last" ]; then last=$now; since=0; continue; fi
        since=$((since + 1))
        [ "$now" != "$first" ] && [ $since -ge 16 ] && return 0
    done
    return 2
}

quit_emulator() {
    local window
    window=$(xdotool search --onlyvisible --pid "$emulator_pid" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && xdotool windowfocus "$window" keydown Escape sleep 0.2 keyup Escape 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$emulator_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=""
}

# A loader patches the first card-driver area it finds: there must be exactly one.
for rom in "$root"/build-nds/*.nds; do
    areas=$(LC_ALL=C grep -obUaP '\xED\xA5\x8D\xBF Chishm\x00' "$rom" | wc -l)
    [ "$areas" -eq 1 ] || fail "$rom holds $areas card-driver signatures, not 1"
done

failures=0
checked=0
declare -A plain_view=()   # "FRAMES SCRIPT CARD" -> the view without leftovers
# Compares the SHOT.BMP the ROM saved on its card image with the PC build's.
check_card() {
    local name=$1 dir=$2
    if ! mcopy -n -i "$dir/card.img" ::SHOT.BMP "$dir/shot.bmp" 2>"$dir/mcopy.log"; then
        echo "$name: FAIL (no SHOT.BMP on the card: $(tail -1 "$dir/mcopy.log"))"
        return 1
    fi
    if ! fsck.fat -n "$dir/card.img" >"$dir/fsck.log" 2>&1; then
        echo "$name: FAIL (fsck.fat -n: $(grep -v '^fsck\|^[0-9]* files\|^$' "$dir/fsck.log" | head -1))"
        return 1
    fi
    echo "$name: card: fsck.fat -n clean"
    "$screencheck" --shot "$dir/shot.bmp" --pc-shot "$dir/card/shot.bmp" --name "$name"
}

# A leftovers view against its plain view: the same grab and the same SHOT.BMP.
check_same_as_plain() {
    local name=$1 plain=$2 dir=$3 ok=0
    if cmp -s "$work/$plain/grab.xwd" "$dir/grab.xwd"; then
        echo "$name: screens equal to $plain's"
    else
        echo "$name: FAIL (screens differ from $plain's)"; ok=1
    fi
    if [ "$card" = card ]; then
        if cmp -s "$work/$plain/shot.bmp" "$dir/shot.bmp"; then
            echo "$name: SHOT.BMP equal to $plain's"
        else
            echo "$name: FAIL (SHOT.BMP differs from $plain's)"; ok=1
        fi
    fi
    return $ok
}

while read -r name frames script flags; do
    case "$name" in ''|'#'*) continue ;; esac
    card="" leftovers=""
    for flag in $flags; do
        case "$flag" in
            card) card=card ;;
            leftovers) leftovers=1 ;;
            *) fail "$name: unknown flag $flag in $views" ;;
        esac
    done
    key="$frames $script $card"
    if [ -n "$leftovers" ]; then
        [ -n "${plain_view[$key]:-}" ] || fail "$name: no plain view above it with $frames passes of $script${card:+ and a card}"
    fi
    dir=$work/$name
    mkdir -p "$dir/card"
    [ "$card" = card ] && mkfs.fat -C "$dir/card.img" 32768 >/dev/null
    cp "$root/build-nds/test-$name.nds" "$dir/rom.nds" || fail "test-$name.nds is missing: run tools/build-rom.sh --test-roms"
    "$blockworld" --headless --frames "$frames" --keys "$root/tests/rom/$script" --png "$dir/pc" \
        --card "$dir/card" --no-echo >/dev/null
    status=1
    for attempt in 1 2; do
        start_emulator "$dir"
        wait_until_stopped "$dir" && { status=0; break; } || status=$?
        quit_emulator
        echo "$name: the emulator did not show a stopped demo (attempt $attempt): $(tail -1 "$dir/emulator.log")" >&2
    done
    [ $status -eq 0 ] || fail "$name: giving up"
    checked=$((checked + 1))
    quit_emulator
    "$screencheck" --grab "$dir/grab.xwd" --top "$dir/pc/top.png" --bottom "$dir/pc/bottom.png" --name "$name" \
        || failures=$((failures + 1))
    if [ "$card" = card ]; then
        check_card "$name" "$dir" || failures=$((failures + 1))
    fi
    if [ -n "$leftovers" ]; then
        check_same_as_plain "$name" "${plain_view[$key]}" "$dir" || failures=$((failures + 1))
    else
        plain_view[$key]=$name
    fi
done <"$views"
[ $checked -gt 0 ] || fail "$views names no view: nothing was checked"

elapsed=$((($(date +%s%N) - started) / 100000000))
printf 'emulator check: %d view(s) failed, %d.%d s\n' "$failures" $((elapsed / 10)) $((elapsed % 10))
[ $failures -eq 0 ]

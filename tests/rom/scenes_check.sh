#!/usr/bin/env bash
# Runs the generated test scenes (scenes/scene.h) on the PC build (build/scenes)
# and in melonDS (build-nds/scenes.nds in one boot, a screenshot a scene) and
# compares each scene's top screen exactly (screencheck --scene). Prints the
# share of exact pixels per scene class and per anti-aliasing setting, lists
# every scene under the per-scene floor with the command that reruns it alone,
# and fails when the share over all scenes is under --min-total, a class's
# share is under --min-class, a scene is under --min-scene, or a screenshot
# shows another scene than the one due (its bottom screen's "seed N" line is
# checked). Pixels where melonDS is known to draw otherwise than the handheld,
# which the PC build marks (scenes' SEED-excused.png), are counted apart when
# they differ, and their count printed by kind.
#
# The ROM shows scene k in melonDS frames FIRST + HOLD * k to FIRST + HOLD * k
# + HOLD - 1 (scenes/program.h); each is shot in its second frame. A copy of the
# ROM is patched for --seed and --count (the SCENERUN block). A missing tool or
# ROM fails the check: it never passes without running.
#
# Usage: tests/rom/scenes_check.sh [--seed S] [--count N] [--min-total PERCENT]
#        [--min-class PERCENT] [--min-scene PERCENT] [--diff DIR]
#   --seed, --count   the scenes S to S + N - 1 (default 1 and 200)
#   --min-total       floor of the share of exact pixels over all scenes (default 99.9)
#   --min-class       floor of each class's share (default 0)
#   --min-scene       floor of each scene's share (default 99)
#   --diff DIR        write DIR/SEED-diff.png for every scene: PC | melonDS |
#                     differences (yellow 1 step, red more)
# (after the PC build in build/ and tools/build-rom.sh --test-roms)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scenes=$root/build/scenes
screencheck=$root/build/screencheck
rom=$root/build-nds/scenes.nds
FIRST=13   # melonDS frame of scene 0's first frame, with the ROM's 10 blanks of lead-in
HOLD=4     # frames a scene is held for (the ROM's own setting, kept)
started=$(date +%s%N)

fail() { echo "scenes check: $*" >&2; exit 1; }
usage_error() { echo "scenes check: $* (see --help)" >&2; exit 2; }

seed=1 count=200 min_total=99.9 min_class=0 min_scene=99 diff_dir=
while [ $# -gt 0 ]; do
    case $1 in
    --seed|--count|--min-total|--min-class|--min-scene|--diff)
        [ $# -ge 2 ] || usage_error "$1 needs a value"
        case $1 in
        --seed) seed=$2 ;; --count) count=$2 ;; --min-total) min_total=$2 ;;
        --min-class) min_class=$2 ;; --min-scene) min_scene=$2 ;; --diff) diff_dir=$2 ;;
        esac
        shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) usage_error "unknown argument '$1'" ;;
    esac
done
[[ $seed =~ ^[0-9]{1,10}$ ]] && [ "$seed" -le 4294967295 ] || usage_error "--seed: expected a whole number from 0 to 4294967295, not '$seed'"
[[ $count =~ ^[0-9]{1,5}$ ]] && [ "$count" -ge 1 ] && [ "$count" -le 10000 ] || usage_error "--count: expected a whole number from 1 to 10000, not '$count'"
for floor in "$min_total" "$min_class" "$min_scene"; do
    [[ $floor =~ ^[0-9]{1,3}(\.[0-9]+)?$ ]] && awk -v f="$floor" 'BEGIN { exit !(f <= 100) }' \
        || usage_error "--min-total, --min-class and --min-scene: expected a percentage from 0 to 100, not '$floor'"
done
[ $((seed + count - 1)) -le 4294967295 ] || usage_error "--seed plus --count goes past seed 4294967295"

for tool in node "$scenes" "$screencheck"; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -f "$rom" ] || fail "$rom is missing: run tools/build-rom.sh --test-roms"
core=$("$root/tests/rom/melonds_core.sh") || fail "no melonDS core"
if [ -n "$diff_dir" ]; then
    mkdir -p "$diff_dir" || fail "cannot create $diff_dir"
fi

work=$(mktemp -d /tmp/blockworld-scenes.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pc" "$work/melonds"

# The ROM for these scenes: the seed and the count in its SCENERUN block
# ("SCENERUN", then seed, count, hold and lead-in as little-endian words).
put_word() {   # FILE OFFSET VALUE
    local v=$3 bytes=
    for _ in 1 2 3 4; do
        bytes+=$(printf '\\%03o' $((v & 255)))
        v=$((v >> 8))
    done
    printf "$bytes" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cp "$rom" "$work/scenes.nds"
block=$(LC_ALL=C grep -obUa SCENERUN "$work/scenes.nds" | cut -d: -f1)
[ -n "$block" ] && [ "$(wc -l <<<"$block")" -eq 1 ] || fail "$rom holds no single SCENERUN block"
put_word "$work/scenes.nds" $((block + 8)) "$seed"
put_word "$work/scenes.nds" $((block + 12)) "$count"

# The PC side, and the list of scenes with their classes.
"$scenes" --seed "$seed" --count "$count" --list --png "$work/pc" >"$work/list.txt" || fail "build/scenes failed"

# melonDS: one boot, a screenshot in each scene's second frame.
for ((k = 0; k < count; k++)); do
    echo "$((FIRST + HOLD * k + 1)) $work/melonds/$((seed + k)).png"
done >"$work/shots.txt"
pc_done=$(date +%s%N)
node "$root/tests/rom/melonds_run.js" "$core" "$work/scenes.nds" --shots "$work/shots.txt" || fail "melonDS gave no screenshots"
melonds_done=$(date +%s%N)

# Each scene: "SEED CLASS AA EXACT PIXELS EDGE_ON GAPS" into results.txt: the
# exact pixels of those counted, and the differing pixels counted apart as
# excused, by kind (screencheck --excused).
out_of_step=0
while read -r s class aa; do
    args=(--scene "$work/melonds/$s.png" --top "$work/pc/$s.png" --excused "$work/pc/$s-excused.png" --name "$s" --text "seed $s")
    [ -z "$diff_dir" ] || args+=(--diff "$diff_dir/$s-diff.png")
    status=0
    report=$("$screencheck" "${args[@]}") || status=$?
    [ $status -le 1 ] || fail "screencheck could not compare scene $s"
    if [ $status -eq 1 ]; then
        echo "$report" | tail -1 >&2
        out_of_step=$((out_of_step + 1))
        continue
    fi
    [[ $report =~ \(([0-9]+)\ of\ ([0-9]+)\;\ ([0-9]+)\ excused ]] || fail "scene $s: no share in screencheck's report: $report"
    exact=${BASH_REMATCH[1]} counted=${BASH_REMATCH[2]} excused=${BASH_REMATCH[3]} edge_on=0 gaps=0
    [[ $report =~ ([0-9]+)\ the\ second\ column ]] && edge_on=${BASH_REMATCH[1]}
    [[ $report =~ ([0-9]+)\ gaps ]] && gaps=${BASH_REMATCH[1]}
    [ $((edge_on + gaps)) -eq "$excused" ] || fail "scene $s: excused pixels of a kind this check does not know: $report"
    echo "$s $class $aa $exact $counted $edge_on $gaps"
done <"$work/list.txt" >"$work/results.txt"
[ -s "$work/results.txt" ] || [ $out_of_step -gt 0 ] || fail "no scene was compared"

# Per class, per anti-aliasing setting, in all; then the scenes under the floor.
status=0
awk -v min_total="$min_total" -v min_class="$min_class" -v min_scene="$min_scene" -v out_of_step="$out_of_step" '
    function row(name, key) {
        printf "  %-14s %6d %9.2f %9.2f (seed %s)\n", name, n[key], 100 * e[key] / p[key], worst[key], wseed[key]
    }
    function add(key, share) {
        if (!(key in n)) order[++keys] = key
        n[key]++; e[key] += $4; p[key] += $5
        if (!(key in worst) || share < worst[key]) { worst[key] = share; wseed[key] = $1 }
    }
    {
        edge_on += $6; gaps += $7
        share = 100 * $4 / $5
        add("class " $2, share); add("aa " $3, share); add("all", share)
        if (share < min_scene) low[++lows] = sprintf("  seed %s (%s, %s): %.2f%%", $1, $2, $3, share)
    }
    END {
        printf "scenes check: share of exact top-screen pixels against melonDS\n"
        printf "  %-14s %6s %9s %9s\n", "class", "scenes", "exact %", "worst %"
        for (i = 1; i <= keys; i++) if (order[i] ~ /^class /) row(substr(order[i], 7), order[i])
        for (i = 1; i <= keys; i++) if (order[i] ~ /^aa /) row(substr(order[i], 4), order[i])
        row("all", "all")
        printf "  counted apart, where melonDS is known to draw otherwise than the handheld: %d pixels of a second column beside a polygon seen edge-on, %d of gaps in X-major edges\n", edge_on, gaps
        total = 100 * e["all"] / p["all"]
        if (lows) {
            printf "scenes check: %d scene(s) under %.2f%% (rerun one alone with tests/rom/scenes_check.sh --seed S --count 1 --diff DIR):\n", lows, min_scene
            for (i = 1; i <= lows; i++) print low[i]
        }
        bad = lows > 0 || out_of_step > 0
        for (i = 1; i <= keys; i++)
            if (order[i] ~ /^class / && 100 * e[order[i]] / p[order[i]] < min_class) {
                printf "scenes check: class %s: %.2f%% exact, under the floor of %.2f%%\n", substr(order[i], 7), 100 * e[order[i]] / p[order[i]], min_class
                bad = 1
            }
        if (total < min_total) { printf "scenes check: %.2f%% exact over all scenes, under the floor of %.2f%%\n", total, min_total; bad = 1 }
        if (out_of_step > 0) printf "scenes check: %d screenshot(s) showed another scene than the one due\n", out_of_step
        exit bad
    }' "$work/results.txt" || status=1

ms() { echo $((($2 - $1) / 1000000)); }
printf 'scenes check: %d scene(s) %s; PC %d ms, melonDS %d ms, comparison %d ms\n' "$count" \
    "$([ $status -eq 0 ] && echo passed || echo FAILED)" "$(ms "$started" "$pc_done")" \
    "$(ms "$pc_done" "$melonds_done")" "$(ms "$melonds_done" "$(date +%s%N)")"
exit $status

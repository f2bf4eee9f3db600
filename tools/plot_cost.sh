#!/usr/bin/env bash
# plot_cost.sh: frames per second against the number of polygons drawn, over a
# spread of views, for blockworld's whole frame (BM_WholeFrameView: the
# program's words, geometry, raster, both screens) and for the peer renderer
# (Mesa's llvmpipe on its calling thread, the whole scene in one vertex buffer,
# its fastest mode) drawing the same views. The two alternate view by view, and
# each side's rate is taken from its CPU time, so other work on the machine
# weighs less. Prints the medians and their ratios and draws the plot with gnuplot.
#
# Usage: tools/plot_cost.sh [ROUNDS] [BUILD_DIR] [OUTPUT]
#        (defaults: 3, build, docs/cost.png)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=${2:-build}
output=${3:-docs/cost.png}
bench="$build/bench/blockworld_bench"
peer_src="$(cd .. && pwd)/shared/peer-gl"
peer="${PEERGL_DIR:-${TMPDIR:-/tmp}/peer-gl}/peergl"

fail() { echo "plot_cost.sh: $*" >&2; exit 1; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS must be a whole number, not '$rounds'"
[ -x "$bench" ] || fail "build $bench first"
command -v gnuplot >/dev/null || fail "gnuplot is not installed (tools/install-deps.sh bench)"
if [ ! -x "$peer" ]; then
    [ -f "$peer_src/build.sh" ] || fail "no peer at $peer_src"
    bash "$peer_src/build.sh" >&2 || fail "the peer did not build"
fi

work=$(mktemp -d /tmp/plot-cost-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Both sides run on the same processor (BENCH_CPU, by default the first this
# script may use): the processors of a shared machine can differ in speed by a
# third, and a ratio taken across two of them is off by as much.
pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "${BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')}")
fi

mapfile -t views < <("$bench" --benchmark_list_tests --benchmark_filter='^BM_WholeFrameView/')
[ ${#views[@]} -gt 0 ] || fail "$bench has no BM_WholeFrameView"

for ((r = 1; r <= rounds; r++)); do
    for view in "${views[@]}"; do
        # BM_WholeFrameView/heading:H/target:T
        heading=$(sed 's|.*/heading:\([-0-9]*\)/.*|\1|' <<<"$view")
        target=$(sed 's|.*/target:\([-0-9]*\)$|\1|' <<<"$view")
        # ours: CPU microseconds a frame and the polygon count, from the CSV report
        read -r ours polygons < <("${pin[@]}" "$bench" --benchmark_filter="^$view\$" --benchmark_min_time=0.3 \
            --benchmark_format=csv 2>/dev/null | awk -F, '
                NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i } }
                /^"BM_/ { printf "%.1f %d\n", 1e6 / $col["cpu_time"], $col["polygons"] }')
        # the peer: frames over CPU seconds
        theirs=$(GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0 "${pin[@]}" "$peer" bench --mode vbo --heading "$heading" \
            --target "$target" "$target" --min-seconds 0.5 2>/dev/null |
            sed -n 's/.*frames=\([0-9]*\).*cpu_s=\([0-9.]*\).*/\1 \2/p' | awk '{ printf "%.1f", $1 / $2 }')
        [ -n "$ours" ] && [ -n "$theirs" ] || fail "no measurement for heading $heading, target $target"
        echo "$heading $target $polygons $ours $theirs" >>"$work/runs"
        echo "round $r: heading $heading, target ($target, $target), $polygons polygons: blockworld $ours, llvmpipe $theirs frames/s" >&2
    done
done

# Medians per view: polygons, ours, theirs.
sort -k1,1n -k2,2n "$work/runs" | awk '
    function median(list,   n, v, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { key = $1 " " $2; poly[key] = $3; ours[key] = ours[key] " " $4; theirs[key] = theirs[key] " " $5; if (!(key in seen)) { seen[key] = 1; order[++n] = key } }
    END { for (i = 1; i <= n; i++) { k = order[i]; print k, poly[k], median(ours[k]), median(theirs[k]) } }' |
    sort -k3,3n >"$work/medians"

echo "heading target polygons blockworld llvmpipe-vbo ratio (frames/s of CPU time, medians of $rounds)"
awk '{ printf "%7d %6d %8d %10.0f %12.0f %5.2f\n", $1, $2, $3, $4, $5, $4 / $5 }' "$work/medians"

gnuplot <<EOF
set terminal pngcairo size 800,500 font "sans,11"
set output "$output"
set title "The whole frame on one core: frames per second against polygons drawn"
set xlabel "polygons drawn (after clipping)"
set ylabel "frames per second (CPU time, median of $rounds)"
set logscale y
set grid
set key top right
plot "$work/medians" using 3:4 with linespoints pt 7 lw 2 title "blockworld (machine model, whole frame)", \
     "$work/medians" using 3:5 with linespoints pt 5 lw 2 title "Mesa llvmpipe, calling thread, one vertex buffer"
EOF
echo "wrote $output"

#!/usr/bin/env bash
# Measures the whole frame (program words, geometry, raster, 2D composition) on
# one core against the peer renderer (Mesa's llvmpipe on its calling thread)
# drawing the same view, alternating the two, and prints the medians and their
# ratios: the start view against the peer's immediate mode (one begin/end per
# cell, as the program draws) and its vertex-buffer mode (the whole scene in one
# buffer, its fastest), and the close view (target at (10, 10)) against its
# vertex-buffer mode. Rates are frames over CPU time, so other work on the
# machine weighs less. Usage: tools/bench_vs_peer.sh [rounds] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
bench="${2:-build}/bench/blockworld_bench"
peer_src="$(cd .. && pwd)/shared/peer-gl"
peer="${PEERGL_DIR:-${TMPDIR:-/tmp}/peer-gl}/peergl"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "bench_vs_peer: rounds must be a whole number, not '$rounds'" >&2; exit 1; }
[ -x "$bench" ] || { echo "bench_vs_peer: build $bench first" >&2; exit 1; }
if [ ! -x "$peer" ]; then
    [ -f "$peer_src/build.sh" ] || { echo "bench_vs_peer: no peer at $peer_src" >&2; exit 1; }
    bash "$peer_src/build.sh" >&2
fi

# Both sides run on the same processor (BENCH_CPU, by default the first this
# script may use): the processors of a shared machine can differ in speed by a
# third, and a ratio taken across two of them is off by as much.
pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "${BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')}")
fi

# frames per second of CPU time of one of our benchmarks
ours() {
    "${pin[@]}" "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
        awk -F, '/^"BM_/ {print 1e6 / $4}'
}
# the same for the peer: mode, then target x and z
theirs() {
    GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0 "${pin[@]}" "$peer" bench --mode "$1" --target "$2" "$3" --min-seconds 1 2>/dev/null |
        sed -n 's/.*frames=\([0-9]*\).*cpu_s=\([0-9.]*\).*/\1 \2/p' | awk '{print $1 / $2}'
}

start=() close=() imm=() vbo=() vbo_close=()
for ((i = 0; i < rounds; i++)); do
    start+=("$(ours 'BM_WholeFrame/turning:0')")
    imm+=("$(theirs imm 0 0)")
    vbo+=("$(theirs vbo 0 0)")
    close+=("$(ours 'BM_WholeFrame/close')")
    vbo_close+=("$(theirs vbo 10 10)")
    echo "round $((i + 1)): start view: blockworld ${start[i]}, llvmpipe imm ${imm[i]}, vbo ${vbo[i]}; close view: blockworld ${close[i]}, llvmpipe vbo ${vbo_close[i]} frames/s" >&2
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
awk -v s="$(median "${start[@]}")" -v i="$(median "${imm[@]}")" -v v="$(median "${vbo[@]}")" \
    -v c="$(median "${close[@]}")" -v vc="$(median "${vbo_close[@]}")" -v n="$rounds" 'BEGIN {
    printf "frames per second of CPU time, medians of %d rounds\n", n
    printf "start view: blockworld %.0f; llvmpipe-t0 imm %.0f (ratio %.2f), vbo %.0f (ratio %.2f)\n", s, i, s / i, v, s / v
    printf "close view: blockworld %.0f; llvmpipe-t0 vbo %.0f (ratio %.2f)\n", c, vc, c / vc
}'

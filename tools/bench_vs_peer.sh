#!/usr/bin/env bash
# Measures the whole frame (program words, geometry, raster, 2D composition) on
# one core against the peer renderer (Mesa's llvmpipe on its calling thread,
# drawing the same scene the same way), alternating the two, and prints the
# medians and their ratio. Usage: tools/bench_vs_peer.sh [rounds] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
bench="${2:-build}/bench/blockworld_bench"
peer="$(cd .. && pwd)/shared/peer-gl/bench.sh"
[ -x "$bench" ] || { echo "bench_vs_peer: build $bench first" >&2; exit 1; }
[ -f "$peer" ] || { echo "bench_vs_peer: no peer at $peer" >&2; exit 1; }
ours=() theirs=()
for ((i = 0; i < rounds; i++)); do
    # frames per second of the whole frame, by wall-clock time
    t=$("$bench" --benchmark_filter='BM_WholeFrame/turning:0$' --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
        awk -F, '/BM_WholeFrame/ {print 1e6 / $3}')
    ours+=("$t")
    p=$(bash "$peer" --drivers llvmpipe-t0 --modes imm --runs 1 --seconds 2 2>/dev/null | awk '{print $2}')
    theirs+=("$p")
    echo "round $((i + 1)): blockworld ${t} frames/s, llvmpipe-t0/imm ${p} frames/s" >&2
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
m_ours=$(median "${ours[@]}")
m_peer=$(median "${theirs[@]}")
awk -v o="$m_ours" -v p="$m_peer" 'BEGIN {printf "blockworld whole frame: %.0f frames/s; llvmpipe-t0 (imm): %.0f frames/s; ratio %.2f\n", o, p, o / p}'

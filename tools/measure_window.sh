#!/usr/bin/env bash
# measure_window.sh: what the window front end costs and how fast it answers a key.
#
# Runs blockworld's window under a virtual X server (Xvfb) for SECONDS while
# xdotool taps keys, then a headless run on the real-time clock for the same
# length, and reports:
#   - the CPU each process used (utime + stime from /proc/PID/stat), as a
#     percentage of one core (target: the window run under 2 % in total); the
#     difference is the window's own cost beyond the program's work;
#   - the key-to-frame latency from the window's BLOCKWORLD_LATENCY_LOG: the
#     time from a key event to the presentation of the first frame drawn after
#     the program's next scan of the buttons, in blank periods (target: a
#     median of at most 2).
#
# Usage: tools/measure_window.sh [BLOCKWORLD_BINARY] [SECONDS]
#        (defaults: build/blockworld, 10). Needs Xvfb and xdotool.
set -euo pipefail

bin=${1:-build/blockworld}
seconds=${2:-10}
[[ -x $bin ]] || { echo "measure_window.sh: $bin: no such program (build first, or pass its path)" >&2; exit 2; }
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "measure_window.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "measure_window.sh: $tool is not installed" >&2; exit 2; }
done
bin=$(realpath "$bin")

work=$(mktemp -d /tmp/measure-window-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ticks_per_second=$(getconf CLK_TCK)

# CPU ticks (user + system) a process has used so far.
cpu_ticks() {
    local stat rest
    stat=$(<"/proc/$1/stat")
    rest=${stat##*) }                 # the fields after the command name
    read -r -a fields <<<"$rest"
    echo $((fields[11] + fields[12]))   # utime and stime: fields 14 and 15 of the whole line
}

now() { date +%s.%N; }

# Percent of one core used between two tick counts over a span of seconds.
percent() { awk -v t="$1" -v hz="$ticks_per_second" -v s="$2" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }

# ---- the virtual X server ----
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x900x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb=$!
pids+=("$xvfb")
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "measure_window.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

# ---- the window, keys tapped every 0.2 to 0.4 seconds ----
mkdir -p "$work/window"
BLOCKWORLD_LATENCY_LOG="$work/latency.txt" "$bin" --window --card "$work/window/card" --scale 2 \
    >"$work/window/out.txt" 2>"$work/window/err.txt" &
window_pid=$!
pids+=("$window_pid")
window_id=$(timeout 30 xdotool search --sync --onlyvisible --name blockworld | head -n1)
xdotool windowfocus --sync "$window_id"
sleep 1                                   # past the start-up

xvfb_start=$(cpu_ticks "$xvfb")
start_ticks=$(cpu_ticks "$window_pid")
start_time=$(now)
keys=(q w Left Right Up Down)
end=$(awk -v t="$start_time" -v s="$seconds" 'BEGIN { printf "%.3f", t + s }')
i=0
while awk -v n="$(now)" -v e="$end" 'BEGIN { exit !(n < e - 0.5) }'; do
    key=${keys[$((i % ${#keys[@]}))]}
    xdotool keydown "$key"
    sleep 0.1$((RANDOM % 10))
    xdotool keyup "$key"
    sleep 0.$((1 + RANDOM % 3))$((RANDOM % 10))
    i=$((i + 1))
done
while awk -v n="$(now)" -v e="$end" 'BEGIN { exit !(n < e) }'; do sleep 0.05; done
window_ticks=$(($(cpu_ticks "$window_pid") - start_ticks))
xvfb_ticks=$(($(cpu_ticks "$xvfb") - xvfb_start))
window_span=$(awk -v a="$start_time" -v b="$(now)" 'BEGIN { print b - a }')
xdotool key Escape
wait "$window_pid" || { echo "measure_window.sh: the window run failed:" >&2; cat "$work/window/err.txt" >&2; exit 1; }

# ---- the same length headless, on the real-time clock ----
mkdir -p "$work/headless"
frames=$(((seconds + 3) * 60))
"$bin" --headless --clock real --frames "$frames" --card "$work/headless/card" --no-echo \
    >"$work/headless/out.txt" 2>"$work/headless/err.txt" &
headless_pid=$!
pids+=("$headless_pid")
sleep 1
start_ticks=$(cpu_ticks "$headless_pid")
start_time=$(now)
sleep "$seconds"
headless_ticks=$(($(cpu_ticks "$headless_pid") - start_ticks))
headless_span=$(awk -v a="$start_time" -v b="$(now)" 'BEGIN { print b - a }')
wait "$headless_pid" || { echo "measure_window.sh: the headless run failed:" >&2; cat "$work/headless/err.txt" >&2; exit 1; }

# ---- report ----
window_cpu=$(percent "$window_ticks" "$window_span")
headless_cpu=$(percent "$headless_ticks" "$headless_span")
echo "CPU, percent of one core, over ${seconds} s:"
echo "  window run     $window_cpu (target under 2 in total)"
echo "  headless run   $headless_cpu"
echo "  the window's own cost: $(awk -v a="$window_cpu" -v b="$headless_cpu" 'BEGIN { printf "%.1f", a - b }')"
echo "  (the X server, not counted above: $(percent "$xvfb_ticks" "$window_span"))"
if [[ -s $work/latency.txt ]]; then
    presses=$(wc -l <"$work/latency.txt")
    read -r median low high < <(cut -d' ' -f3 "$work/latency.txt" | sort -g |
        awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }')
    echo "Key-to-frame latency over $presses presses, in blanks: median $median (least $low, most $high; target: median at most 2)"
else
    echo "Key-to-frame latency: no presses were measured" >&2
    exit 1
fi

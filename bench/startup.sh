#!/usr/bin/env bash
# Start-up of brightness-example against two references, on a private Xvfb at
# 24 bits per pixel: plain-window (the same window as a plain Qt Widgets
# program: the five controls, captions, font, size and picture) and
# bare-window (a Qt window that only paints the same 400 x 300 picture). For
# each, the time from starting it to its first paint and its peak resident
# size, the medians of RUNS runs, and the program's ratios to both. The last
# line is one JSON object of the medians:
#   {"program": {"first_paint_ms": ..., "peak_rss_kb": ...}, "plain": {...}, "bare": {...}}
#
# Usage: bench/startup.sh [BUILD_DIR [RUNS [PROGRAM_CPU]]]   (defaults: build, 20)
#
# With PROGRAM_CPU, each program runs pinned to that processor, and Xvfb and
# the script's own lookups and reads stay where the script was started (pin
# it to another: taskset -c OTHER bash bench/startup.sh BUILD RUNS CPU), as
# on a desktop where the X server and the tools run beside the program. The
# lookups run back to back until the window shows: on the program's own
# processor they would take its time while it starts.
#
# The first paint is observed from outside, as the user sees it: the window
# is looked up until it is mapped, then read back with xwd until the scan
# lines of its picture equal those of the settled window (read once in a
# warm-up run). The time of a paint is the middle between the start of the
# last read that did not show it and the start of the one that did, so it is
# known to within half a read (a few milliseconds, printed as `poll_ms`).
# The peak resident size is what /usr/bin/time reports (%M) once the program
# has been ended, by its pid, right after its first paint.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-20}
program_cpu=${3:-}
pin=()
[[ -n $program_cpu ]] && pin=(taskset -c "$program_cpu")
program=$build/window/brightness-example
bare=$build/bench/bare-window
plain=$build/bench/plain-window
picture=$root/window/resources/sample.jpg
caption="Zarvok's Brightness Example - DIB sections"
timeout_ns=$((10 * 1000 * 1000 * 1000))

for tool in "$program" "$plain" "$bare" /usr/bin/time; do
  [[ -x $tool ]] || { echo "startup.sh: $tool is missing (build the targets, install time)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
timer_pid=""
cleanup() {
  [[ -n $timer_pid ]] && kill "$timer_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }

# Xvfb writes the display number it found free to the descriptor. -noreset:
# by default the server resets when its last client leaves, as each program
# started here does, and turns away a program that connects meanwhile.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$(($(now_ns) + timeout_ns))
until [[ -s $work/display ]]; do
  (($(now_ns) < deadline)) || { echo "startup.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.01
done
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

# The byte range of an xwd dump that holds the picture's 300 scan lines, whole
# (the picture, its frame and the window's background beside it), as
# "offset length". The header fields are stored most significant byte first:
# header size, bytes per line and colour count. Arguments: dump, picture top.
picture_range() {
  local fields
  fields=($(od -An -v -tu4 --endian=big -N 80 "$1"))
  local header=${fields[0]} line=${fields[12]} colours=${fields[19]}
  echo "$((header + colours * 12 + $2 * line)) $((300 * line))"
}

# Starts the program, waits for its first paint, ends it, and prints
# "milliseconds kilobytes poll_milliseconds". Arguments: window name
# pattern, picture top, reference dump, the program and its arguments. When
# the reference dump does not exist yet (the warm-up run), it waits instead
# until two reads a moment apart agree, keeps the last as the reference and
# prints nothing.
run_once() {
  local pattern=$1 top=$2 reference=$3
  shift 3
  local start window="" previous_poll polls=0 first_poll painted="" range=""
  start=$(now_ns)
  "${pin[@]}" /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/program.log" 2>&1 &
  timer_pid=$!
  local deadline=$((start + timeout_ns))
  until [[ -n $window ]]; do
    if (($(now_ns) >= deadline)) || ! kill -0 "$timer_pid" 2>/dev/null; then
      echo "startup.sh: no window named $pattern; the program wrote:" >&2
      cat "$work/program.log" >&2
      exit 1
    fi
    window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
  done
  [[ -f $reference ]] && range=$(picture_range "$reference" "$top")
  previous_poll=$(now_ns)
  first_poll=$previous_poll
  while [[ -z $painted ]]; do
    local poll
    poll=$(now_ns)
    ((poll < deadline)) || { echo "startup.sh: $pattern never showed its picture" >&2; exit 1; }
    polls=$((polls + 1))
    if xwd -id "$window" -silent >"$work/dump" 2>/dev/null; then
      if [[ -n $range ]]; then
        local offset length
        read -r offset length <<<"$range"
        cmp -s -i "$offset:$offset" -n "$length" "$work/dump" "$reference" &&
          painted=$(((previous_poll + poll) / 2))
      else
        local settled=$work/settled
        if [[ -f $settled ]]; then
          read -r offset length < <(picture_range "$settled" "$top")
          if cmp -s -i "$offset:$offset" -n "$length" "$work/dump" "$settled"; then
            mv "$work/dump" "$reference"
            painted=$poll
          fi
        fi
        [[ -n $painted ]] || { mv "$work/dump" "$settled"; sleep 0.2; }
      fi
    fi
    previous_poll=$poll
  done
  local end
  end=$(now_ns)
  local child
  child=$(pgrep -P "$timer_pid" || true)
  [[ -n $child ]] && kill "$child"
  wait "$timer_pid" 2>/dev/null || true
  timer_pid=""
  rm -f "$work/settled"
  [[ -n $range ]] || return 0
  awk -v s="$start" -v p="$painted" -v k="$(tail -n1 "$work/rss")" -v f="$first_poll" \
    -v e="$end" -v n="$polls" 'BEGIN { printf "%.2f %d %.2f\n", (p - s) / 1e6, k, (e - f) / 1e6 / n }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_once "^$caption\$" 9 "$work/program.xwd" "$program"
run_once "^plain-window\$" 9 "$work/plain.xwd" "$plain" "$picture"
run_once "^bare-window\$" 0 "$work/bare.xwd" "$bare" "$picture"

: >"$work/program.runs"
: >"$work/plain.runs"
: >"$work/bare.runs"
# Taking turns, so that all three see the same load on the machine.
for ((i = 0; i < runs; ++i)); do
  run_once "^$caption\$" 9 "$work/program.xwd" "$program" >>"$work/program.runs"
  run_once "^plain-window\$" 9 "$work/plain.xwd" "$plain" "$picture" >>"$work/plain.runs"
  run_once "^bare-window\$" 0 "$work/bare.xwd" "$bare" "$picture" >>"$work/bare.runs"
done

# The median of one column (1 time, 2 size, 3 poll) of a runs file.
column_median() { cut -d' ' -f"$2" "$1" | median; }

program_ms=$(column_median "$work/program.runs" 1)
program_kb=$(column_median "$work/program.runs" 2)
plain_ms=$(column_median "$work/plain.runs" 1)
plain_kb=$(column_median "$work/plain.runs" 2)
bare_ms=$(column_median "$work/bare.runs" 1)
bare_kb=$(column_median "$work/bare.runs" 2)
echo "display $DISPLAY at 24 bits per pixel, $runs runs each, medians:"
printf '%-20s first_paint_ms=%-8s peak_rss_kb=%-8s poll_ms=%s\n' \
  brightness-example "$program_ms" "$program_kb" "$(column_median "$work/program.runs" 3)" \
  plain-window "$plain_ms" "$plain_kb" "$(column_median "$work/plain.runs" 3)" \
  bare-window "$bare_ms" "$bare_kb" "$(column_median "$work/bare.runs" 3)"
awk -v pm="$program_ms" -v qm="$plain_ms" -v bm="$bare_ms" -v pk="$program_kb" -v qk="$plain_kb" \
  -v bk="$bare_kb" 'BEGIN {
  printf "x_plain first_paint=%.3f (target <= 1.03)  peak_rss=%.3f (target <= 1.02)\n", pm / qm, pk / qk
  printf "x_bare  first_paint=%.3f  peak_rss=%.3f\n", pm / bm, pk / bk
}'
printf '{"program": {"first_paint_ms": %s, "peak_rss_kb": %s}, "plain": {"first_paint_ms": %s, "peak_rss_kb": %s}, "bare": {"first_paint_ms": %s, "peak_rss_kb": %s}}\n' \
  "$program_ms" "$program_kb" "$plain_ms" "$plain_kb" "$bare_ms" "$bare_kb"

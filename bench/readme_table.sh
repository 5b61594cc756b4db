#!/usr/bin/env bash
# Runs the benchmarks behind README's table and writes the table into README
# between its two marker lines: the figures, the ratios, the target of each
# and the processor with the vector extensions the CPU check found.
#
# Usage: bench/readme_table.sh [BUILD_DIR [CPU [STARTS]]]   (defaults: build, 13, 20)
#
# Each benchmark program runs pinned to CPU (taskset), 5 repetitions, and
# the table takes the medians; every ratio is formed in one run of one
# program from figures measured back to back. The programs' JSON reports are
# kept in BUILD_DIR/readme_table/; with REUSE=1 the table is written from
# them again without running anything.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cpu=${2:-13}
starts=${3:-20}
work=$build/readme_table
mkdir -p "$work"

repeat=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        --benchmark_format=json)
if [[ ${REUSE:-0} != 1 ]]; then
  taskset -c "$cpu" "$build/bench/brightness-bench" "${repeat[@]}" \
    --benchmark_filter='BM_Sweep/.*/0$|BM_Memcpy|BM_KernelBound|BM_CoreClock|BM_FlushFloor|BM_DIBChange/.*/1$|BM_BitmapBitsChange/.*/1$' \
    >"$work/brightness.json"
  taskset -c "$cpu" "$build/bench/window-bench" "${repeat[@]}" \
    --benchmark_filter='BM_ClickToLastRepaint|BM_BareRepaints' >"$work/window.json"
  bash "$root/bench/startup.sh" "$build" "$starts" | tail -n1 >"$work/startup.json"
fi

jq -r -n --slurpfile b "$work/brightness.json" --slurpfile w "$work/window.json" \
  --slurpfile s "$work/startup.json" --arg cpu "$cpu" --arg starts "$starts" -f /dev/stdin \
  >"$work/table.md" <<'JQ'
def median(name): ($b[0].benchmarks + $w[0].benchmarks)
  | map(select((.run_name == name or .run_name == name + "/manual_time")
               and .aggregate_name == "median")) | first;
def r(x; n): (x * pow(10; n) | round) / pow(10; n);
def us(name): "\(r(median(name).real_time / (if median(name).time_unit == "ns" then 1000 else 1 end); 1)) µs";
def ms(name): "\(r(median(name).real_time / (if median(name).time_unit == "ns" then 1e6 elif median(name).time_unit == "us" then 1000 else 1 end); 2)) ms";
def time(name): if (median(name).real_time > 1e6 and median(name).time_unit == "ns") then ms(name) else us(name) end;
def ratio(x): "\(r(x; 2))×";
def sweep(w; h; c): "BM_Sweep/\(w)/\(h)/\(c)/0" as $n |
  "| `\($n)` against `BM_Memcpy/\(w)/\(h)/\(c)` and the AVX2 kernel's instructions (`BM_KernelBound`) | \(time($n)) / \(time("BM_Memcpy/\(w)/\(h)/\(c)")) / \(time("BM_KernelBound/\(w)/\(h)/\(c)")) | \(ratio(median($n).x_memcpy)) memcpy, \(ratio(median($n).x_bound)) bound | ≤ 1.5× memcpy (AVX-512 VBMI); ≤ 1.1× bound (AVX2 only) |";
$b[0].context as $c |
"Processor: \($c.processor), vector extensions found by the CPU check: \($c.vector_extensions); sweep kernel `\($c.sweep_kernel)`; core clock \(r(median("BM_CoreClock").GHz; 2)) GHz (a chain of dependent additions). Medians of 5 repetitions pinned to CPU \($cpu), \($starts) starts each for start-up; load average at the start \($c.load_avg | map(r(.; 1)) | join(", ")).",
"",
"| what | measured | ratio | target |",
"|---|---|---|---|",
sweep(400; 300; 3), sweep(400; 300; 4), sweep(4000; 3000; 3), sweep(4000; 3000; 4),
"| `BM_DIBChange/400/300/32/1` against `BM_FlushFloor/400/300/32` (17 picture copies) | \(us("BM_DIBChange/400/300/32/1")) / \(us("BM_FlushFloor/400/300/32")) | \(ratio(median("BM_DIBChange/400/300/32/1").x_floor)) | ≤ 1.2× |",
"| `BM_BitmapBitsChange/400/300/32/1` against `BM_FlushFloor/400/300/32` | \(us("BM_BitmapBitsChange/400/300/32/1")) / \(us("BM_FlushFloor/400/300/32")) | \(ratio(median("BM_BitmapBitsChange/400/300/32/1").x_floor)) | ≤ 1.0× |",
"| `BM_ClickToLastRepaint/0` (DIB button) against 17 bare repaints | \(r(median("BM_ClickToLastRepaint/0").median_ms; 2)) ms / \(r(median("BM_ClickToLastRepaint/0").bare_ms; 2)) ms | \(ratio(median("BM_ClickToLastRepaint/0").x_bare)) | ≤ 1.1× |",
"| `BM_ClickToLastRepaint/1` (BitmapBits button) against 17 bare repaints | \(r(median("BM_ClickToLastRepaint/1").median_ms; 2)) ms / \(r(median("BM_ClickToLastRepaint/1").bare_ms; 2)) ms | \(ratio(median("BM_ClickToLastRepaint/1").x_bare)) | ≤ 1.1× |",
($s[0] as $t |
"| start-up to the first paint, against the plain Qt program (and the bare window) | \($t.program.first_paint_ms) ms / \($t.plain.first_paint_ms) ms (\($t.bare.first_paint_ms) ms) | \(ratio($t.program.first_paint_ms / $t.plain.first_paint_ms)) (\(ratio($t.program.first_paint_ms / $t.bare.first_paint_ms))) | ≤ 1.03× plain |",
"| peak resident size, against the plain Qt program (and the bare window) | \($t.program.peak_rss_kb) kB / \($t.plain.peak_rss_kb) kB (\($t.bare.peak_rss_kb) kB) | \(ratio($t.program.peak_rss_kb / $t.plain.peak_rss_kb)) (\(ratio($t.program.peak_rss_kb / $t.bare.peak_rss_kb))) | ≤ 1.02× plain |")
JQ

begin='<!-- benchmark table: written by bench/readme_table.sh -->'
end='<!-- end of benchmark table -->'
awk -v begin="$begin" -v end="$end" -v table="$work/table.md" '
  $0 == begin { print; while ((getline line < table) > 0) print line; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }' "$root/README.md" >"$work/README.md"
grep -qF "$begin" "$work/README.md" || { echo "readme_table.sh: README has no table markers" >&2; exit 1; }
cp "$work/README.md" "$root/README.md"
cat "$work/table.md"

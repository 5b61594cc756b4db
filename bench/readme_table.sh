#!/usr/bin/env bash
# Runs the benchmarks behind README's table and writes the table into README
# between its two marker lines: each target with its figure, the figure's
# range and spread over 5 runs, and whether it is met; then each change by
# its parts, timed on their own and as the change reports them; each job's
# kernels side by side, the chosen one first; the processor, the kernels
# chosen and the load on the machine.
#
# Usage: bench/readme_table.sh [BUILD_DIR [CPU [STARTS [TOOLS_CPU]]]]
#   (defaults: build, 14, 20, CPU - 1 or 1 for CPU 0)
#
# Each benchmark program, and each program started by start-up, runs pinned
# to CPU (taskset) with 5 repetitions, start-up's X server and its reads of
# the window on TOOLS_CPU; every ratio is formed within one repetition
# of one program from figures measured back to back, and the table gives the
# median of the 5 ratios, their range and their spread, (largest - smallest)
# / median. Start-up is 5 runs of
# bench/startup.sh, of STARTS starts each. The programs' JSON reports are kept
# in BUILD_DIR/readme_table/; with REUSE=1 the table is written from them again
# without running anything.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cpu=${2:-14}
starts=${3:-20}
# Where start-up's X server and the script's reads of it run, beside the
# programs on CPU.
tools_cpu=${4:-$((cpu > 0 ? cpu - 1 : 1))}
work=$build/readme_table
mkdir -p "$work"

repeat=(--benchmark_repetitions=5 --benchmark_display_aggregates_only=true
        --benchmark_out_format=json)
if [[ ${REUSE:-0} != 1 ]]; then
  cut -d' ' -f1-3 /proc/loadavg >"$work/load_before.txt"
  taskset -c "$cpu" "$build/bench/brightness-bench" "${repeat[@]}" \
    --benchmark_out="$work/brightness.json" \
    --benchmark_filter='BM_Sweep/|BM_SweepWith/|BM_SweepKernel/|BM_KernelBound/|BM_Memcpy/|BM_CoreClock|ChangeParts/|BM_RowConversion/|BM_StoreCompare/|BM_KernelChoices|BM_FlushFloor/|BM_DIBChange/|BM_BitmapBitsChange/|BM_WriteBackLayout/'
  # The first use's choice of every kernel, in 5 fresh processes.
  : >"$work/choices.json"
  for _ in 1 2 3 4 5; do
    taskset -c "$cpu" "$build/bench/brightness-bench" --benchmark_filter='BM_KernelChoices' \
      --benchmark_min_time=0.01 --benchmark_format=json 2>/dev/null | jq -c .context >>"$work/choices.json"
  done
  taskset -c "$cpu" "$build/bench/window-bench" "${repeat[@]}" --benchmark_out="$work/window.json" \
    --benchmark_filter='BM_ClickToLastRepaint|BM_BareRepaints'
  : >"$work/startup.json"
  for _ in 1 2 3 4 5; do
    taskset -c "$tools_cpu" bash "$root/bench/startup.sh" "$build" "$starts" "$cpu" | tail -n1 \
      >>"$work/startup.json"
  done
  cut -d' ' -f1-3 /proc/loadavg >"$work/load_after.txt"
fi

jq -r -n --slurpfile b "$work/brightness.json" --slurpfile w "$work/window.json" \
  --slurpfile s "$work/startup.json" --slurpfile k "$work/choices.json" --arg cpu "$cpu" --arg tools_cpu "$tools_cpu" --arg starts "$starts" \
  --rawfile before "$work/load_before.txt" --rawfile after "$work/load_after.txt" \
  -f /dev/stdin >"$work/table.md" <<'JQ'
# x with n decimals, as text.
def r(x; n): (x * pow(10; n) | round | tostring) as $t
  | (if ($t | length) <= n then ("0" * (n + 1 - ($t | length))) + $t else $t end) as $p
  | if n == 0 then $p else $p[0:($p | length) - n] + "." + $p[($p | length) - n:] end;
# The 5 repetitions of one benchmark, named without its minimum time.
def runs(name): ($b[0].benchmarks + $w[0].benchmarks)
  | map(select(.run_type == "iteration"
               and (.run_name | sub("/min_time:[^/]*"; "")) as $n
               | $n == name or $n == name + "/manual_time"));
def median: sort | .[length / 2 | floor];
# Median, smallest and largest of a list of figures.
def stats: {m: median, lo: min, hi: max};
def of(name; f): [runs(name)[] | f] | stats;
def range(s; n): "\(r(s.lo; n))–\(r(s.hi; n))";
def spread(s): "\(((s.hi - s.lo) / s.m * 100) | round) %";
def verdict(s; limit):
  if s.m <= limit then "met" else "missed by \(((s.m / limit - 1) * 100) | round) %" end;
def row(what; s; unit; target; limit):
  "| \(what) | \(r(s.m; 2))\(unit) | \(range(s; 2)) | \(spread(s)) | \(target) | \(verdict(s; limit)) |";
def us: if .time_unit == "ns" then .real_time / 1000 elif .time_unit == "ms" then .real_time * 1000
        else .real_time end;
def button(n): if n == "DIB" then "DIB" else "BitmapBits" end;
def parts(n; w; h; a): "BM_\(n)ChangeParts/\(w)/\(h)/\(a)";
def sizes: [[400, 300], [4000, 3000]];
def fig(x): if x >= 1000 then "\(r(x / 1000; 2)) ms" else "\(r(x; 1)) µs" end;
def cell(s): "\(r(s.m; 2)) (\(range(s; 2)))";
# The runs of a benchmark that ran (a variant this processor cannot run is
# skipped with an error).
def ran(name): name as $name | runs($name) | map(select(.error_occurred != true));
def variants: ["avx512vbmi", "avx2", "ssse3", "neon", "plain"];
# Each job at each size: its name, the benchmark of variant v, the kernel
# chosen for it.
def jobs: $b[0].context as $c | [
  ([3, 4][] as $p | sizes[] as [$w, $h] |
    {job: "sweep with flush points, \($w) × \($h) × \($p)", bench: "BM_SweepWith/%/\($w)/\($h)/\($p)/1", chosen: $c["kernel_sweep_blocks_\($p)"]},
    {job: "sweep without flush points, \($w) × \($h) × \($p)", bench: "BM_SweepWith/%/\($w)/\($h)/\($p)/0", chosen: $c["kernel_sweep_whole_\($p)"]}),
  (["Bgr24ToBgrx32", "Bgrx32ToBgr24", "Bgr24ToRgb565", "Rgb565ToBgr24"][] as $k | sizes[] as [$w, $h] |
    {job: "`\($k)`, \($w) × \($h)", bench: "BM_RowConversion/\($k)/%/\($w)/\($h)", chosen: $c["kernel_\($k)"]}),
  # The 24 → 32-bit store of a picture larger than the second-level cache
  # takes its large writes' table.
  (["CopyCompare", "Bgr24ToBgrx32Compare"][] as $k | sizes[] as [$w, $h] | [0, 1][] as $a |
    (if $k == "Bgr24ToBgrx32Compare" and $w > 400 then "\($k)Large" else $k end) as $t |
    {job: "`\($t)` \(["in place", "apart"][$a]), \($w) × \($h)", bench: "BM_StoreCompare/\($t)/%/w:\($w)/h:\($h)/apart:\($a)", chosen: $c["kernel_\($t)"]})];
def of_variant(j; v): v as $v | j.bench | sub("%"; $v);
def present(j): [variants[] | . as $v | select((ran(of_variant(j; $v)) | length) > 0)];
# Per repetition, the chosen variant's time over the fastest variant's.
def chosen_x_fastest(j): present(j) as $vs |
  [(ran(of_variant(j; j.chosen)) | keys[]) as $i |
    ran(of_variant(j; j.chosen))[$i].real_time / ([$vs[] | . as $v | ran(of_variant(j; $v))[$i].real_time] | min)] | stats;
def vcell(j; v): ran(of_variant(j; v)) as $r |
  ([$r[] | us] | stats) as $t | ([$r[] | .x_memcpy] | stats) as $x |
  "\(fig($t.m)), \(r($x.m; 2))× (\(spread($x)))";

$b[0].context as $c |
"Processor: \($c.processor), vector extensions found by the CPU check: \($c.vector_extensions); sweep kernels `\($c.kernel_sweep_blocks_3)` / `\($c.kernel_sweep_blocks_4)` (blocks between flush points, 3 / 4 bytes a pixel), `\($c.kernel_sweep_whole_3)` / `\($c.kernel_sweep_whole_4)` (whole pictures); row kernels `\($c.kernel_Bgr24ToBgrx32)`, `\($c.kernel_Bgrx32ToBgr24)`, `\($c.kernel_Bgr24ToRgb565)`, `\($c.kernel_Rgb565ToBgr24)`; core clock \(r(of("BM_CoreClock"; .GHz).m; 2)) GHz (a chain of dependent additions). 5 repetitions pinned to CPU \($cpu); start-up 5 runs of \($starts) starts each, the programs on CPU \($cpu), the X server and the reads of the window on CPU \($tools_cpu). Load average \($before | rtrimstr("\n")) before, \($after | rtrimstr("\n")) after (the machine is shared).",
"",
"Figures: the median of 5 runs, their range, and their spread (largest − smallest) / median.",
"",
"| what | figure | range over 5 runs | spread | target | |",
"|---|---|---|---|---|---|",
(["DIB", "BitmapBits"][] as $n |
  row("`\(parts($n; 400; 300; 1))`: whole change (d) over its parts (a + b + c)";
      of(parts($n; 400; 300; 1); .x_parts); "×"; "≤ 1.15×"; 1.15)),
(["DIB", "BitmapBits"][] as $n | sizes[] as [$w, $h] |
  row("`\(parts($n; $w; $h; 1))`: reading (a) over `memcpy` of the bitmap's bytes";
      of(parts($n; $w; $h; 1); .read_x_memcpy); "×"; "≤ 1.3×"; 1.3),
  row("`\(parts($n; $w; $h; 1))`: each write back (c) over `memcpy` of the bitmap's bytes";
      of(parts($n; $w; $h; 1); .write_x_memcpy); "×"; "≤ 1.3×"; 1.3)),
(["DIB", "BitmapBits"][] as $n | "BM_\($n)Change/400/300/32/1" as $c |
  row("`\($c)`: the whole change, auto-redraw on, over the 17-copy floor (`BM_FlushFloor`, 17 copies of the bitmap's bytes, \(fig(of("BM_FlushFloor/400/300/32"; us).m)))";
      of($c; .x_floor); "×"; "≤ 1.6×"; 1.6)),
([3, 4][] as $p |
  row("`BM_SweepKernel/avx2/400/300/\($p)`: the AVX2 kernel over its bound";
      of("BM_SweepKernel/avx2/400/300/\($p)"; .x_bound); "×"; "≤ 1.1×"; 1.1)),
(sizes[] as [$w, $h] | [3, 4][] as $p | "BM_SweepWith/avx512vbmi/\($w)/\($h)/\($p)/1" as $n |
  select((ran($n) | length) > 0) |
  row("`\($n)`: the sweep with flush points, VBMI kernel, over `memcpy`";
      of($n; .x_memcpy); "×"; (if $w == 400 then "≤ 3.0×" else "≤ 2.5×" end); (if $w == 400 then 3.0 else 2.5 end))),
([3, 4][] as $p | "BM_SweepWith/avx2/400/300/\($p)/1" as $n | select((ran($n) | length) > 0) |
  row("`\($n)`: the sweep with flush points, AVX2 kernel, over its pass without them";
      of($n; .x_noflush); "×"; "≤ 1.3×"; 1.3)),
([3, 4][] as $p | "BM_SweepWith/avx2/4000/3000/\($p)/1" as $n | select((ran($n) | length) > 0) |
  row("`\($n)`: the sweep with flush points, AVX2 kernel, over `memcpy`";
      of($n; .x_memcpy); "×"; "≤ 2.5×"; 2.5)),
(jobs[] as $j |
  row("\($j.job): the chosen kernel (`\($j.chosen)`) over the fastest of \(present($j) | join(", "))";
      chosen_x_fastest($j); "×"; "≤ 1.05×"; 1.05)),
row("every job's kernel chosen at its first use (checks and timings), in each of 5 fresh processes, µs";
    [$k[] | .kernel_choices_us | tonumber] | stats; " µs"; "≤ 1000 µs"; 1000),
row("of it, the sweep's and the row conversions' jobs, µs";
    [$k[] | (.kernel_choices_us | tonumber) - (.kernel_choices_stores_us | tonumber)] | stats; " µs"; "≤ 1000 µs"; 1000),
row("of it, the writes' stores that compare, µs";
    [$k[] | .kernel_choices_stores_us | tonumber] | stats; " µs"; "≤ 1000 µs"; 1000),
row("`BM_KernelChoices`: every job's choice again, the sweep's checks already made, µs";
    of("BM_KernelChoices"; us); " µs"; "≤ 1000 µs"; 1000),
([0, 1][] as $k | "BM_ClickToLastRepaint/\($k)" as $n | "\(["DIB", "BitmapBits"][$k]) button" as $b |
  row("`\($n)` (\($b)) over the change's own time plus 4 bare repaints (click \(r(of($n; .median_ms).m; 2)) ms, change \(r(of($n; .change_ms).m; 2)) ms, 17 bare repaints \(r(of($n; .bare_ms).m; 2)) ms)";
      of($n; .x_change_4); "×"; "≤ 1.0×"; 1.0),
  row("`\($n)` (\($b)): its 17 drawings (\(r(of($n; .drawing_ms).m; 2)) ms, as the change reports them) over 4 bare repaints";
      of($n; .x_drawing_4); "×"; "≤ 1.0×"; 1.0)),
($s | map(.program.first_paint_ms / .plain.first_paint_ms) | stats) as $paint |
($s | map(.program.peak_rss_kb / .plain.peak_rss_kb) | stats) as $rss |
row("start-up to the first paint, over the plain Qt program's (\(r($s | map(.program.first_paint_ms) | median; 1)) ms)"; $paint; "×"; "≤ 1.03×"; 1.03),
row("peak resident size, over the plain Qt program's (\($s | map(.program.peak_rss_kb) | median) kB)"; $rss; "×"; "≤ 1.02×"; 1.02),
"",
"The sweep without flush points against its kernel's bound and `memcpy` (`BM_Sweep/…/0`; the bound is that of the kernel it runs):",
"",
"| picture | sweep | `memcpy` | bound | over `memcpy` | over the bound |",
"|---|---|---|---|---|---|",
(sizes[] as [$w, $h] | [3, 4][] as $p | "BM_Sweep/\($w)/\($h)/\($p)/0" as $n |
  "| \($w) × \($h) × \($p) | \(fig(of($n; us).m)) | \(fig(of("BM_Memcpy/\($w)/\($h)/\($p)"; us).m)) | \(fig(of("BM_KernelBound/\($c["kernel_sweep_whole_\($p)"])/\($w)/\($h)/\($p)"; us).m)) | \(cell(of($n; .x_memcpy))) | \(cell(of($n; .x_bound))) |"),
"",
"Each job's kernels side by side (`BM_SweepWith/<set>/…`, the sweep with every block through one kernel; `BM_RowConversion/<conversion>/<set>/…`, a picture's rows through one kernel): the time, median of 5 runs, and the time over `memcpy` of the same bytes (of the device side's bytes for the row conversions) with its spread over the 5 runs; the kernel the program chooses first:",
"",
"| job | chosen kernel | \(variants | join(" | ")) |",
"|---|---|\(variants | map("---|") | join(""))",
(jobs[] as $j | present($j) as $vs |
  "| \($j.job) | `\($j.chosen)`: \(vcell($j; $j.chosen)) | \([variants[] | . as $v | if ($vs | index($v)) != null then vcell($j; $v) else "–" end] | join(" | ")) |"),
"",
"Each change by its parts (`BM_…ChangeParts`, 32 bits per pixel): the whole change (d), reading (a), the sweep with its flush points (b), the writes back (c), each timed on its own, medians; the same three parts as the whole change reports them of itself (`bitmap::ChangeCost`, the figures the window shows), medians; then ratios, median (range), the parts on their own over the change's own:",
"",
"| change | auto-redraw | d | a | b | c (writes) | the change's own a / b / c | d / (a+b+c) | a / `memcpy` | c / `memcpy` each | b / pass without flush points | pass / bound | (a+b+c) / the change's own |",
"|---|---|---|---|---|---|---|---|---|---|---|---|---|",
(["DIB", "BitmapBits"][] as $n | sizes[] as [$w, $h] | [1, 0][] as $a | parts($n; $w; $h; $a) as $p |
  "| \($n) \($w) × \($h) | \(["off", "on"][$a]) | \(fig(of($p; .whole_us).m)) | \(fig(of($p; .read_us).m)) | \(fig(of($p; .sweep_us).m)) | \(fig(of($p; .write_us).m)) (\(of($p; .writes).m)) | \(fig(of($p; .cost_read_us).m)) / \(fig(of($p; .cost_sweep_us).m)) / \(fig(of($p; .cost_write_us).m)) | \(cell(of($p; .x_parts))) | \(cell(of($p; .read_x_memcpy))) | \(cell(of($p; .write_x_memcpy))) | \(cell(of($p; .sweep_x_pass))) | \(cell(of($p; .pass_x_bound))) | \(cell(of($p; .x_cost))) |"),
"",
"The DIB change's write at 400 × 300 by what it meets (`BM_WriteBackLayout/<layout>/400/300`, a whole 24-bit DIB into 32-bit device bytes in place, over `memcpy` of the device bytes timed as (c) is, median (range)): the kernel alone over the rows in order into one buffer \(cell(of("BM_WriteBackLayout/layout:0/w:400/h:300"; .x_memcpy))); `StretchDIBits` into one bitmap, the DIB's lines bottom-up \(cell(of("BM_WriteBackLayout/layout:1/w:400/h:300"; .x_memcpy))); `StretchDIBits` into two bitmaps in turn, as the copy-on-write's writes go \(cell(of("BM_WriteBackLayout/layout:2/w:400/h:300"; .x_memcpy)))."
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

#!/usr/bin/env bash
# Builds the release preset and prints every performance figure of the
# module: Google Benchmark times, instructions per Control step under
# callgrind (through the panel host's services with Control alone and with
# every gauge placed, and through a minimal panel),
# the headless three-hour drive through drennomar-panel, and the frames per
# second of drawing the default panel's windows and the compass panels under
# bench/ (docs/rendering.md).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release -j2 >/dev/null
bin=build/release/bin
# The 32-bit Windows module, run by emulation for its own figures.
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 -j2 --target drennomar_module >/dev/null
pe32=build/windows-x86/bin/Drennomar.gau

"$bin/drennomar_bench_control" --benchmark_min_time=0.5

steps=100000
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Instructions from the Control step's entry to its return, per step: the
# module linked in (Control alone, and a minimal panel for comparison), and
# the Drennomar.gau file loaded as drennomar-panel loads it, with Control
# alone and with every gauge of the default panel placed (the other gauges'
# service calls in between).
count() {
  local label=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='drennomar::ControlGaugeCallback*' \
    "$bin/drennomar_bench_control" "$@" "$steps" 2>/dev/null
  # Everything inside the step, and the module's own share of it (the
  # functions of the module, not of the panel or of the C library).
  callgrind_annotate --inclusive=no "$out" | awk -v steps="$steps" -v label="$label" '
    /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
    /:drennomar::/ && !/drennomar::(host|bench)::/ { gsub(",", "", $1); own += $1 }
    END {
      printf "Control step, %s: %d instructions per step, %d of them the module'"'"'s own\n",
             label, total / steps, own / steps
    }'
}
count "host panel, module linked in, Control alone" --steps host
count "host panel, Drennomar.gau loaded, Control alone" --frames alone
count "host panel, Drennomar.gau loaded, every gauge placed" --frames full
count "minimal panel" --steps minimal

# The 32-bit module on the processor and in the emulator, beside the native
# module loaded the same way.
"$bin/drennomar_bench_pe32" "$bin/Drennomar.gau" "$pe32" --benchmark_min_time=0.5
# Instructions of the whole host process per Control step: the difference
# between 2000 steps and none, divided by 2000. valgrind does not follow the
# processor into its 32-bit mode: the 32-bit module is counted in the
# emulator.
for module in "$bin/Drennomar.gau" "$pe32"; do
  counts=()
  for n in 0 2000; do
    DRENNOMAR_PE32_CPU=emulator valgrind --tool=callgrind --callgrind-out-file="$out" \
      "$bin/drennomar_bench_pe32" --steps "$module" "$n" 2>/dev/null
    counts+=("$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')")
  done
  echo "Control step, $module: $(((counts[1] - counts[0]) / 2000)) instructions of the host process per step"
done

# Wall time on a shared machine varies with the load; user time less so.
TIMEFORMAT='Three-hour drive (run 194400, every gauge placed), drennomar-panel: %R s wall, %U s user'
time "$bin/drennomar-panel" bench/three_hour_drive.panel >/dev/null

# Drawing the default panel's two windows with the fast painter, alone and
# together, against pixman redrawing the same changed rectangles and plain
# Cairo painting them whole. One core, where taskset is there to pin it.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c 0); fi
"${pin[@]}" "$bin/drennomar_bench_render"
# How a frame grows with the gauges on a panel: one compass, 64 stacked on
# one spot, 64 side by side.
declare -A median
for panel in one_compass compasses_overlapping compasses_side_by_side; do
  report=$("${pin[@]}" "$bin/drennomar_bench_render" --panel "bench/$panel.panel" --frames 300)
  echo "$report"
  median[$panel]=$(awk '/^all windows together/ { for (i = 1; i < NF; ++i) if ($i == "median") print $(i + 1) }' <<<"$report")
done
awk -v one="${median[one_compass]}" -v stacked="${median[compasses_overlapping]}" \
  -v side="${median[compasses_side_by_side]}" 'BEGIN {
  printf "64 stacked: %.2f x one compass (goal <= 2: %s); 64 side by side: %.1f us (goal <= 1280: %s)\n",
    stacked / one, stacked <= 2 * one ? "met" : "not met", side, side <= 1280 ? "met" : "not met"
}'

# Turning the compass card: the plain span loop against the AVX2 spans.
"${pin[@]}" "$bin/drennomar_bench_turned_spans"

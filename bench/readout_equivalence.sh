#!/usr/bin/env bash
# How often the navigation read-outs can differ between the native module
# (glibc's cos and atan2) and the 32-bit Windows module on the processor
# (MinGW's cos and atan2: the x87 unit's fcos and fpatan), over the module's
# ranges: bench/readout_bits.cpp built both ways with the module's
# arithmetic flags, the Windows one run under 32-bit wine.
#   bench/readout_equivalence.sh [SAMPLES]   (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-O2 -std=c++20 -ffp-contract=off)
g++ "${flags[@]}" bench/readout_bits.cpp -o "$work/native"
i686-w64-mingw32-g++-posix "${flags[@]}" -msse2 -mfpmath=sse -static bench/readout_bits.cpp \
  -o "$work/x87.exe"
"$work/native" "$n" >"$work/native.txt"
WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' \
  /usr/lib/wine/wine "$work/x87.exe" "$n" 2>/dev/null | tr -d '\r' >"$work/x87.txt"
WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
paste -d' ' "$work/native.txt" "$work/x87.txt" | awk -v n="$n" '
  { if ($1 != $6) cos_differ++; if ($2 != $7) atan2_differ++
    if ($3 != $8 || $4 != $9) readout_differ++
    at_risk += $5 }
  END {
    printf "samples %d\n", n
    printf "cos differs in the last bits: %d (%.4f%%)\n", cos_differ, 100 * cos_differ / n
    printf "atan2 differs in the last bits: %d (%.4f%%)\n", atan2_differ, 100 * atan2_differ / n
    printf "a read-out differs: %d\n", readout_differ
    printf "a read-out one ulp of cos or atan2 from flipping: %d (%.2e)\n", at_risk, at_risk / n
  }'

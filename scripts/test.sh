#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and tests the dev and
# asan presets, then the Windows builds under wine where their presets exist:
# the 32-bit one (the module that ships, with the host) on the real processor
# under 32-bit wine, the 64-bit one under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
# The live panel's page (uPlot) and its browser tests (playwright-core).
npm ci --no-audit --no-fund --loglevel=error

jobs=$(nproc 2>/dev/null || echo 2)
for preset in dev asan; do
  echo "=== ${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j"${jobs}"
  ctest --preset "${preset}" -j"${jobs}"
done

for preset in windows-x86 windows-x64; do
  if grep -q "\"name\": \"${preset}\"" CMakePresets.json; then
    echo "=== ${preset}"
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}" -j"${jobs}"
    ctest --preset "${preset}"
  fi
done

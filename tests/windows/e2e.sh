#!/usr/bin/env bash
# The end-to-end tests of tests/, built for Linux (build/), run on the Windows program under
# wine64 (build-windows64/brdshufl.exe) through the harness's BRDSHUFL_E2E_WINDOWS: the same
# test source for both programs, the cases that rest on Linux alone skipped with their reason,
# the sweeps sampled. Every run uses one wine prefix (WINEPREFIX, else a fresh one that goes
# afterwards) and one wine server, kept running for the whole run so that no program start pays
# for starting it.
# Usage: e2e.sh [CTEST-ARGUMENTS...]  (in the source tree; ctest -j as many as there are cores)
set -euo pipefail
cd "$(dirname "$0")/../.."
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
program=$PWD/build-windows64/brdshufl.exe
for file in "$wine" "$wineserver" "$program" build/tests/brdshufl_e2e_tests; do
  [ -e "$file" ] || { echo "e2e.sh: $file is missing" >&2; exit 1; }
done

made_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
  made_prefix=$(mktemp -d)
  export WINEPREFIX=$made_prefix/prefix
fi
export WINEDEBUG=-all
finish() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$made_prefix" ]; then rm -rf "$made_prefix"; fi
}
trap finish EXIT
# The server stays until the end (one already running for the prefix is taken as it is); the
# prefix is made by the first program (some seconds).
mkdir -p "$WINEPREFIX"
"$wineserver" -p 2>/dev/null || true
"$wine" "$program" --version >/dev/null

export BRDSHUFL_E2E_WINDOWS="$wine $program"
export BRDSHUFL_E2E_SWEEP_STRIDE=${BRDSHUFL_E2E_SWEEP_STRIDE:-8}
start=$(date +%s)
ctest --test-dir build -L '^e2e$' -j "$(nproc)" --output-on-failure "$@"
echo "the end-to-end tests of the Windows program took $(( $(date +%s) - start )) s"

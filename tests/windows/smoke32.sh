#!/usr/bin/env bash
# The 32-bit Windows program's smoke runs under wine (wine32): the demo's runs (a fresh sample
# installation listed, compressed and listed again), then a /C, /U and /V of the largest
# installation, as the benchmark writes it, with /U putting it back byte for byte.
# Usage: smoke32.sh BUILD-WINDOWS32-DIR  (WINEPREFIX: the prefix to use)
set -euo pipefail
build=$(cd "$1" && pwd)
program=$build/brdshufl.exe
sample=$build/brdshufl-sample.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# run DIR SWITCH: the program on the installation DIR, in its work directory; its screen kept.
run() {
  local dir=$1 switch=$2 code=0 start
  start=$(date +%s%N)
  (cd "$dir/WORK" && QUICK=$(windows_path "$dir/QBBS") wine "$program" "$switch") \
    >"$work/screen" 2>&1 </dev/null || code=$?
  echo "brdshufl.exe $switch: exit code $code, $(( ($(date +%s%N) - start) / 1000000 )) ms"
  [ "$code" -eq 0 ] || { cat "$work/screen"; fail "$switch on $dir ended with $code"; }
}

shows() { grep -qF "$1" "$work/screen" || { cat "$work/screen"; fail "no \"$1\""; }; }

file -b "$program" | grep -q '^PE32 executable' || fail "$program is not a 32-bit program"

# The demo.
wine "$sample" --dir "$(windows_path "$work/demo")" >/dev/null
run "$work/demo" /L
shows "You May Now Use MSGCFG.LST As A Master Area Listing"
run "$work/demo" /C
shows "QuickBBS Message Base Is Ready For Use!"
run "$work/demo" /L

# The largest installation.
wine "$sample" --dir "$(windows_path "$work/large")" --areas 150 --areas-lines 400 --links 30 \
  --messages 32767 --users 20000 --menus 100 --menu-records 40 --relative-paths >/dev/null
cp -a "$work/large" "$work/before"
run "$work/large" /C
shows "QuickBBS Message Base Is Ready For Use!"
run "$work/large" /U
shows "The Installation Is As It Was Before The Import"
diff -r -x BRDSHUFL.LCK -x MSGCFG.OLD "$work/before/QBBS" "$work/large/QBBS" ||
  fail "/U did not put the largest installation back as it was"
run "$work/large" /V
shows "No Problem Found"
echo "the 32-bit Windows program's smoke runs: all as expected"

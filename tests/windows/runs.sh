#!/usr/bin/env bash
# The Windows program run whole under wine on a sample installation: an import killed part way
# (the fault seam's KILL, TerminateProcess) is reported by /L and put back by /U; a break part
# way (the seam's INT, through the console's control handler) rolls the import back; a complete
# import is undone. Each time the QuickBBS directory ends byte for byte as before, but for the
# lock file and the export's MSGCFG.OLD.
# Usage: runs.sh EMULATOR BRDSHUFL.EXE BRDSHUFL-SAMPLE.EXE
set -euo pipefail
emulator=$1
program=$2
sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wine's drive Z: is the root of the Linux file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
quick=$(windows_path "$work/inst/QBBS")
msg_dir="Z:$work/inst/QBBS/MSG"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

run() {  # run EXPECTED-CODE SWITCH [FAULT]: the program in the start directory, its screen kept
  local expected=$1 switch=$2 fault=${3:-} code=0
  (cd "$work/inst/WORK" && QUICK=$quick BRDSHUFL_FAULT=$fault "$emulator" "$program" "$switch") \
    >"$work/screen" 2>&1 </dev/null || code=$?
  [ "$code" -eq "$expected" ] || { cat "$work/screen"; fail "$switch ${fault:+($fault) }ended with $code, not $expected"; }
}

shows() { grep -qF "$1" "$work/screen" || { cat "$work/screen"; fail "no \"$1\""; }; }

as_before() {
  diff -r -x BRDSHUFL.LCK -x MSGCFG.OLD "$work/before/QBBS" "$work/inst/QBBS" ||
    fail "the installation is not as before ($1)"
}

"$emulator" "$sample" --dir "$(windows_path "$work/inst")" --areas 40 --messages 300 --users 20 \
  --menus 5 >/dev/null
cp -a "$work/inst" "$work/before"

run 137 /C "3:KILL:rename $msg_dir"
run 0 /L
shows "An Import Was Interrupted"
run 0 /U
shows "The Installation Is As It Was Before The Import"
as_before "killed import, then /U"

run 255 /C "2:INT:rename $msg_dir"
shows "^C"
shows "The Installation Is As It Was Before The Import"
[ ! -e "$work/inst/QBBS/BRDSHUFL.UND" ] || fail "a rolled-back import left its material"
as_before "break"

run 0 /C
shows "QuickBBS Message Base Is Ready For Use!"
run 0 /U
as_before "complete import, then /U"
echo "the Windows program's runs under wine: all as expected"

#!/usr/bin/env bash
# Shows brdshufl at work: writes a fresh sample installation under BUILD_DIR/demo, lists its
# areas (/L), compresses them (/C) and lists them again, showing each screen and the listing
# before and after. Exits non-zero as soon as a step fails.
#
# usage: tools/demo.sh BUILD_DIR   (the directory holding brdshufl and brdshufl-sample)
set -euo pipefail

if [[ $# -ne 1 || -z $1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$(cd -- "$1" && pwd)
brdshufl=$build_dir/brdshufl
generator=$build_dir/brdshufl-sample
for program in "$brdshufl" "$generator"; do
  if [[ ! -x $program ]]; then
    echo "demo: $program is missing; build first (cmake --build --preset default)" >&2
    exit 1
  fi
done

demo=$build_dir/demo
listing_rows=24

heading() {
  printf '\n==== %s ====\n\n' "$1"
}

# The text of a file of the installation, code page 437 shown as UTF-8, without CRs.
show_text() {
  if command -v iconv >/dev/null 2>&1; then
    tr -d '\r' | iconv -f CP437 -t UTF-8
  else
    tr -d '\r'
  fi
}

# Runs brdshufl with one switch, its screen as plain text; stops the demo when it fails.
run_brdshufl() {
  heading "brdshufl $1"
  local status=0
  "$brdshufl" "$1" </dev/null | cat || status=$?
  if [[ $status -ne 0 ]]; then
    echo "demo: brdshufl $1 ended with exit code $status" >&2
    exit "$status"
  fi
}

# The listing the last /L wrote: MSGCFG.LST, or an earlier listing under its own letter case.
listing_file() {
  local file
  file=$(find . -maxdepth 1 -type f -iname msgcfg.lst | head -n 1)
  if [[ -z $file ]]; then
    echo "demo: brdshufl /L wrote no MSGCFG.LST" >&2
    exit 1
  fi
  printf '%s\n' "$file"
}

areas_in_use() {
  grep -cv 'Area Not Defined$' <(tr -d '\r' <"$1") || true
}

heading "brdshufl-sample: a fresh installation in $demo"
rm -rf -- "$demo"
"$generator" --dir "$demo"

cd -- "$demo/WORK"
export QUICK=$demo/QBBS

run_brdshufl /L
before=$demo/MSGCFG-before.LST
cp -- "$(listing_file)" "$before"
heading "MSGCFG.LST: the first $listing_rows of 200 lines (kept as $before)"
head -n "$listing_rows" "$before" | show_text

run_brdshufl /C

run_brdshufl /L
after=$(listing_file)
# Side by side in 80 columns: each listing line cut to 39 characters (its bytes are code page
# 437, one byte a character, until show_text turns them into UTF-8).
heading "MSGCFG.LST before and after /C: the first $listing_rows lines"
printf '%-39s  %s\n' "Before ($(areas_in_use "$before") areas in use)" \
  "After ($(areas_in_use "$after") areas in use)"
paste -d '\t' <(head -n "$listing_rows" "$before" | tr -d '\r') \
  <(head -n "$listing_rows" "$after" | tr -d '\r') |
  LC_ALL=C awk -F '\t' '{ printf "%-39.39s  %.39s\n", $1, $2 }' | show_text

heading "Done"
echo "The installation is in $demo; brdshufl ran in $demo/WORK with QUICK=$QUICK."

#!/usr/bin/env bash
# Compares two builds of brdshufl run for run: each switch (/L, /O, /P, /I, /C, /U, /V, the
# usage text, the version and a word that is not a switch) on the same sample installations,
# their screen text (plain output) and exit codes, and every file of the installation and of
# the start directory afterwards, byte for byte (the undo journal but for what differs from run
# to run by nature). For a change that must not change behaviour:
# build the commit before it elsewhere and compare.
#
# usage: tools/compare_outputs.sh REFERENCE_BUILD_DIR CANDIDATE_BUILD_DIR [WORK_DIR]
#   each BUILD_DIR holding brdshufl and brdshufl-sample; WORK_DIR (default: a new temporary
#   directory) receives the runs of both, kept when they differ.
# Exits 0 when every screen, exit code and file is the same, 1 with the differences otherwise.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 REFERENCE_BUILD_DIR CANDIDATE_BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
reference=$(cd -- "$1" && pwd)
candidate=$(cd -- "$2" && pwd)
work=${3:-$(mktemp -d)}
mkdir -p -- "$work"
work=$(cd -- "$work" && pwd)

# The sample installations: the generator's options for each.
samples=(
  "default|"
  "stale|--stale-references --seed 3"
  "relative|--relative-paths --seed 7 --areas 200 --users 7"
  "empty|--areas 0 --messages 0 --users 0 --menus 0"
  "small|--areas 5 --messages 40 --users 2 --menus 1 --seed 11"
)

# The scenarios: the switches run one after another on a fresh copy of an installation; "edit"
# reverses the lines of the list the export wrote, as an operator reordering the areas would.
scenarios=(
  "help|"
  "asked|--help"
  "version|--version"
  "notaswitch|/X"
  "list|/L"
  "verify|/V"
  "export|/O"
  "reorder|/O edit /P /I /V /L"
  "unchanged|/O /I /U /V"
  "compress|/C /L /V /U /L"
  "undoempty|/U"
  "importfirst|/I"
  "previewfirst|/P"
)

# Runs one build's scenario on a fresh installation in $work/run, then keeps the screen, the
# exit codes and the files in $out.
run_scenario() {
  local build=$1 options=$2 steps=$3 out=$4
  local run=$work/run
  rm -rf -- "$run" "$out"
  mkdir -p -- "$out"
  # shellcheck disable=SC2086 # the options are words
  "$build/brdshufl-sample" --dir "$run" $options >/dev/null
  local step status
  : >"$out/screen"
  for step in ${steps:-NONE}; do
    if [[ $step == edit ]]; then
      tac -- "$run/WORK/MSGCFG.IDX" >"$run/WORK/MSGCFG.IDX.new"
      mv -- "$run/WORK/MSGCFG.IDX.new" "$run/WORK/MSGCFG.IDX"
      continue
    fi
    local args=()
    [[ $step != NONE ]] && args=("$step")
    printf '==== %s\n' "${args[*]:-}" >>"$out/screen"
    status=0
    (cd -- "$run/WORK" && QUICK=$run/QBBS BRDSHUFL_IGNORE_OPEN_FILES=1 \
      "$build/brdshufl" "${args[@]}" </dev/null 2>&1 | cat) >>"$out/screen" || status=$?
    printf '==== exit %s\n' "$status" >>"$out/screen"
  done
  # The manual's path names the build's source tree: the same for both.
  sed -i -e 's|^BRDSHUFL.DOC Is .*$|BRDSHUFL.DOC Is (the manual)|' "$out/screen"
  cp -a -- "$run" "$out/files"
  # The undo journal holds what differs from run to run by nature: the run's stamp, the checksums
  # of its lines, and the times and inode numbers of the originals. The rest stays compared.
  local journal
  while IFS= read -r -d '' journal; do
    sed -E -i -e 's/@[0-9a-f]+\./@RUN./g' -e 's/ #[0-9a-f]+$/ #SUM/' \
      -e 's/ (mtime|dev|ino)=[^ ]+/ \1=X/g' "$journal"
  done < <(find "$out/files" -type f -name JOURNAL -print0)
}

differences=0
for sample in "${samples[@]}"; do
  sample_name=${sample%%|*}
  options=${sample#*|}
  for scenario in "${scenarios[@]}"; do
    name=${scenario%%|*}
    steps=${scenario#*|}
    # The usage text and the version read no installation: one sample is enough.
    if [[ -z $steps || $steps == -* || $steps == /X ]] && [[ $sample_name != default ]]; then
      continue
    fi
    base=$work/$sample_name-$name
    run_scenario "$reference" "$options" "$steps" "$base.reference"
    run_scenario "$candidate" "$options" "$steps" "$base.candidate"
    if diff -r -- "$base.reference" "$base.candidate" >"$base.diff" 2>&1; then
      rm -rf -- "$base.reference" "$base.candidate" "$base.diff"
      printf 'same       %s %s\n' "$sample_name" "$name"
    else
      differences=$((differences + 1))
      printf 'DIFFERENT  %s %s (see %s.diff)\n' "$sample_name" "$name" "$base"
    fi
  done
done
rm -rf -- "$work/run"
if [[ $differences -ne 0 ]]; then
  echo "$differences runs differ; kept in $work" >&2
  exit 1
fi
rmdir -- "$work" 2>/dev/null || true
echo "every run is the same"

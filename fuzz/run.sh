#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs the targets side by side for a set time, each on a copy of its seed
# corpus, so that the committed seeds do not grow.
#
#   fuzz/run.sh [--brief] [TARGET...]     (all targets when none is named)
#
#   FUZZ_SECONDS  how long each target runs, in seconds (default 600; with --brief 20)
#   FUZZ_JOBS     how many targets run at once (default: all of them)
#   FUZZ_TIMEOUT  seconds one input may take before it counts as a hang (default 30: far above
#                 what any input needs, so that a machine busy with other work gives no false
#                 findings)
#   FUZZ_BUILD    the build directory (default: build-fuzz in the repository)
#
# Prints for each target its executions and its findings, and exits non-zero when any target
# crashed, leaked, hung, ran out of memory or tripped a sanitizer. The grown corpora, the logs
# and the reproducers stay in FUZZ_BUILD/runs/TIME/TARGET/; copy a reproducer to
# fuzz/regressions/TARGET/ so that the replay test of the ordinary build keeps it;
# FUZZ_BUILD/fuzz/fuzz_TARGET FILE runs one input again.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

seconds=${FUZZ_SECONDS:-600}
targets=()
for arg in "$@"; do
  case "$arg" in
    --brief) seconds=${FUZZ_SECONDS:-20} ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    -*) echo "fuzz/run.sh: unknown option $arg" >&2; exit 2 ;;
    *) targets+=("$arg") ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
jobs_at_once=${FUZZ_JOBS:-${#targets[@]}}
timeout=${FUZZ_TIMEOUT:-30}
build=${FUZZ_BUILD:-$repo/build-fuzz}

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ is needed for libFuzzer (Debian package clang)" >&2
  exit 2
fi
# Assertions stay on: RelWithDebInfo without NDEBUG.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DBRDSHUFL_FUZZ=ON -DBRDSHUFL_TESTS=OFF \
  -DBRDSHUFL_WERROR=OFF >/dev/null
cmake --build "$build" --target brdshufl_fuzz_programs

run_dir="$build/runs/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$run_dir"
scratch_base=/dev/shm
[ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/brdshufl-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The longest input a target is given: room for more than 200 records or lines where the files
# it reads can hold them.
max_len_of() {
  case "$1" in
    area_record) echo 32768 ;;
    areas_list | msgcfg_idx | board_numbers) echo 16384 ;;
    system_config) echo 4096 ;;
    *) echo 1024 ;;
  esac
}

run_target() {
  local name=$1 dir="$run_dir/$1"
  local program="$build/fuzz/fuzz_$name"
  mkdir -p "$dir/corpus"
  cp -R "fuzz/corpus/$name/." "$dir/corpus/" 2>/dev/null || true
  local options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048
    -max_len="$(max_len_of "$name")" -print_final_stats=1 -artifact_prefix="$dir/")
  [ -f "fuzz/dict/$name.dict" ] && options+=(-dict="fuzz/dict/$name.dict")
  set +e
  BRDSHUFL_FUZZ_SCRATCH="$scratch" ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$program" "${options[@]}" "$dir/corpus" >"$dir/log" 2>&1
  echo $? >"$dir/exit"
}

echo "fuzzing ${targets[*]}: ${seconds}s each, $jobs_at_once at once, in $run_dir"
for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo "fuzz/run.sh: no fuzz target $name" >&2
    exit 2
  fi
done
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
  run_target "$name" &
done
wait

failed=0
printf '%-14s %14s  %s\n' target executions findings
for name in "${targets[@]}"; do
  dir="$run_dir/$name"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  findings=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -printf '%f\n' 2>/dev/null | sort | tr '\n' ' ')
  code=$(cat "$dir/exit" 2>/dev/null || echo "?")
  if [ -n "$findings" ] || [ "$code" != 0 ]; then
    failed=1
    printf '%-14s %14s  %s(exit %s; see %s)\n' "$name" "${execs:-?}" "${findings:-none saved }" \
      "$code" "$dir/log"
  else
    printf '%-14s %14s  none\n' "$name" "${execs:-?}"
  fi
done
exit $failed

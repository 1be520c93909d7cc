#!/usr/bin/env bash
# make bench: builds brdshufl, the sample generator, the floor program and the message-base
# benchmark in a release build of their own, measures /C, /U, /P, /I and /V of the largest
# installation against copying its files and against the floor, and /C's cost per user, per
# message and per menu file (bench/compress_bench.py), then runs the benchmark of the two
# message-base passes and times the look for programs holding the files open
# (bench/open_files_bench.cpp).
#
# Environment:
#   BENCH_BUILD_DIR  the release build (default: build-bench in the repository)
#   BENCH_RUNS       timed runs of each kind at each size, at least 7 (default 7)
#   BENCH_TRACE      0 to leave out the run under strace
#   TMPDIR           where the installations are written; they are removed at the end
#
# Exit code: 0 when every target holds, 1 when one fails, 2 when the harness fails.
set -euo pipefail

repo=$(cd -- "$(dirname -- "$0")/.." && pwd)
build_dir=${BENCH_BUILD_DIR:-$repo/build-bench}

# Warnings stay warnings here: GCC 12 at -O3 warns (-Wrestrict) inside libstdc++ string code.
cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRDSHUFL_BENCH=ON \
  -DBRDSHUFL_TESTS=OFF -DBRDSHUFL_WERROR=OFF >/dev/null
cmake --build "$build_dir" \
  --target brdshufl brdshufl-sample brdshufl_bench_run brdshufl_floor brdshufl_msgbase_bench \
  brdshufl_open_files_bench

trace=()
[[ ${BENCH_TRACE:-1} == 0 ]] && trace=(--no-trace)

status=0
python3 "$repo/bench/compress_bench.py" --build-dir "$build_dir" --runs "${BENCH_RUNS:-7}" \
  "${trace[@]}" || status=$?
[[ $status -gt 1 ]] && exit "$status"

echo
echo "Message-base passes over 32,767 headers (Google Benchmark):"
"$build_dir/brdshufl_msgbase_bench" --benchmark_counters_tabular=true || exit 2

echo
sample=$(mktemp -d "${TMPDIR:-/tmp}/brdshufl-look.XXXXXX")
trap 'rm -rf -- "$sample"' EXIT
"$build_dir/brdshufl-sample" --dir "$sample/inst" >/dev/null || exit 2
look_status=0
"$build_dir/brdshufl_open_files_bench" "$sample/inst" || look_status=$?
[[ $look_status -gt 1 ]] && exit "$look_status"
[[ $look_status -eq 1 ]] && status=1
exit "$status"

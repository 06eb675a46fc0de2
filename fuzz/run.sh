#!/usr/bin/env bash
# Builds and runs the fuzz targets.
#   fuzz/run.sh build <dir>                       build with clang into <dir>, write the seeds
#   fuzz/run.sh run <dir> <target> <seconds> [libFuzzer options...]
#   fuzz/run.sh all <dir> <seconds> [libFuzzer options...]   build, then run every target
# A run grows <dir>/corpus/<target> from <dir>/seeds/<target>; a crash, leak,
# time-out or failed property leaves its input in <dir>/artifacts/ and makes
# the run fail. Each run ends with one line of figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
targets=(ini catalogue picture_header picture_loader paper password)

# Longest input each target is given; the password file needs more than one
# of the reader's 4 KB blocks.
max_len() {
  case $1 in
    password) echo 16384 ;;
    picture_header|picture_loader) echo 32768 ;;
    catalogue) echo 1024 ;;
    *) echo 8192 ;;
  esac
}

build() {
  local dir=$1
  mkdir -p "$dir"
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >"$dir/configure.log" ||
    { cat "$dir/configure.log"; exit 1; }
  cmake --build "$dir" -j"${FUZZ_JOBS:-1}"
  rm -rf "$dir/seeds"
  "$dir/make_seeds" "$dir/seeds"
  # Inputs that once found a fault stay in every run.
  for t in "${targets[@]}"; do
    [ -d "$here/regressions/$t" ] && cp "$here/regressions/$t"/* "$dir/seeds/$t/"
  done
  return 0
}

run() {
  local dir=$1 target=$2 seconds=$3
  shift 3
  local exe=$dir/${target}_fuzz
  [ -x "$exe" ] || { echo "fuzz: $exe is not built (fuzz/run.sh build $dir)" >&2; exit 1; }
  mkdir -p "$dir/corpus/$target" "$dir/artifacts"
  local log=$dir/$target.log
  local status=0
  # Leak checks run on every input; -timeout is the hang limit for one input.
  "$exe" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" "$@" \
    "$dir/corpus/$target" "$dir/seeds/$target" >"$log" 2>&1 || status=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-15s %6ss %12s executions  %6s edges  %5s inputs in corpus  %s\n' "$target" "$seconds" \
    "${runs:-?}" "${cov:-?}" "$(ls "$dir/corpus/$target" | wc -l)" "$([ $status -eq 0 ] && echo ok || echo FAILED)"
  if [ $status -ne 0 ]; then
    tail -60 "$log" >&2
    exit $status
  fi
}

cmd=${1:-}
case $cmd in
  build) build "$2" ;;
  run) run "$2" "$3" "$4" "${@:5}" ;;
  all)
    build "$2"
    failed=0
    for t in "${targets[@]}"; do run "$2" "$t" "$3" "${@:4}" || failed=1; done
    exit $failed
    ;;
  *) sed -n '2,8p' "$0"; exit 2 ;;
esac

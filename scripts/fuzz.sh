#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# runs each from its committed seeds for a given time, and prints one line per target: executions,
# coverage and the result. Fails when any target finds a crash, a leak or a time-out; the input that
# did it is kept in build-fuzz/artifacts/.
#
#   bash scripts/fuzz.sh [seconds per target] [targets at a time] [target ...]
#
# Defaults: 10 seconds, as many targets at a time as there are cores, every target; the build
# folder is build-fuzz unless QUILLMARK_FUZZ_BUILD names another. New inputs the
# fuzzer finds go to a scratch copy of the corpus (build-fuzz/corpus/<target>/), never into fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
parallel=${2:-$(nproc)}
shift $(( $# < 2 ? $# : 2 ))

build=${QUILLMARK_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMARK_FUZZ=ON >/dev/null
if (($#)); then
  targets=("$@")
else
  targets=()
  for source in fuzz/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts" "$build/logs" "$build/corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"

run_target() {
  local name=$1 work="$build/corpus/$1" log="$build/logs/$1.log"
  mkdir -p "$work"
  [[ -d fuzz/corpus/$name ]] && cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  local options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$build/artifacts/$name-")
  [[ -f fuzz/dict/$name.dict ]] && options+=(-dict=fuzz/dict/"$name".dict)
  local status=0
  "$build/fuzz/fuzz_$name" "${options[@]}" "$work" >"$log" 2>&1 || status=$?

  local executions coverage result
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1) || true
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2) || true
  if ((status == 0)); then
    result=ok
  else
    result="FAILED (exit $status; see $log)"
  fi
  printf '%-28s executions %10s  coverage %6s  %s\n' "$name" "${executions:-?}" "${coverage:-?}" "$result"
  return "$status"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds} s each, ${parallel} at a time"
failures=0
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n || failures=$((failures + 1))
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failures=$((failures + 1))
  running=$((running - 1))
done

if ((failures)); then
  echo "fuzzing: $failures target(s) failed; the inputs are in $build/artifacts/"
  exit 1
fi

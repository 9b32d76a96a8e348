#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a given time and prints the figures.
#
#   fuzz/run-fuzzers.sh BUILD SECONDS [TARGET...]
#
# Each target starts from its seeds (fuzz/seeds/<target>, the inputs that once failed in
# tests/reliability/fuzz-regressions/<target>, and the project's fixtures that fit it) and keeps
# what it learns in BUILD/fuzz-runs/<target>/corpus, so later runs go on from there. An input that
# fails lands in BUILD/fuzz-runs/<target>/artifacts; the exit status is then 1.
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: run-fuzzers.sh BUILD SECONDS [TARGET...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build/fuzz-runs"
mkdir -p "$out"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$root/.ci/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Fixtures of the test suite (the public EPD suites among them) as extra seeds.
extra_seeds() {
  for dir in "$root/tests/$1/data" "$root/tests/data/$1"; do
    [ -d "$dir" ] && echo "$dir"
  done
  return 0
}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for binary in "$build"/bin/fuzz_*; do
    targets+=("${binary##*/fuzz_}")
  done
fi

status=0
total_runs=0
report=()
for name in "${targets[@]}"; do
  binary="$build/bin/fuzz_$name"
  work="$out/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=("$root/fuzz/seeds/$name")
  [ -d "$root/tests/reliability/fuzz-regressions/$name" ] && seeds+=("$root/tests/reliability/fuzz-regressions/$name")
  while read -r dir; do [ -n "$dir" ] && seeds+=("$dir"); done < <(extra_seeds "$name")
  echo "fuzz_$name: ${seconds} s from ${seeds[*]}"
  result=ok
  if ! "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -max_len=262144 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "${seeds[@]}" \
      >"$work/log.txt" 2>&1; then
    result="FAILED (see $work/log.txt and $work/artifacts/)"
    status=1
    tail -n 40 "$work/log.txt" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt" | tail -n 1)
  corpus=$(find "$work/corpus" -type f | wc -l)
  total_runs=$((total_runs + ${runs:-0}))
  report+=("$(printf '%-12s %10s runs %8s/s  corpus %6s  %s' "$name" "${runs:-?}" "${speed:-?}" "$corpus" "$result")")
done

echo
echo "== fuzzing: ${seconds} s per target, ${#targets[@]} targets, $total_runs runs in all"
printf '%s\n' "${report[@]}"
exit $status

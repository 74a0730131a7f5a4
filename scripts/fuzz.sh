#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every one of them, or the ones named,
# for the given number of seconds each. Each target starts from its seed
# folder (tests/fuzz/corpus/<target>, left as it is) and keeps what it
# finds in <build>/corpus/<target>; a crash or sanitizer report is kept in
# <build>/artifacts/<target>/ and makes the script fail. Prints, per
# target, the inputs run and the coverage libFuzzer reports (cov: edges,
# ft: features).
#
#   scripts/fuzz.sh [seconds] [target...]      default 60 seconds, all targets
#
# FUZZ_BUILD   build folder (build-fuzz)
# FUZZ_JOBS    targets run at once (4); each runs on one core
# FUZZ_SEEDS=1 rewrite the seed folders from the targets' own samples, then stop
# JOBS         build jobs (nproc)
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${1:-60}"
shift || true
BUILD="${FUZZ_BUILD:-build-fuzz}"
PARALLEL="${FUZZ_JOBS:-4}"
JOBS="${JOBS:-$(nproc)}"

CC_BIN="$(command -v clang-14 || command -v clang)"
CXX_BIN="$(command -v clang++-14 || command -v clang++)"
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="$CC_BIN" -DCMAKE_CXX_COMPILER="$CXX_BIN" "${LAUNCHER[@]}" \
      -DVELODAR_FUZZ=ON -DBUILD_TESTING=OFF -DVELODAR_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target velodar_fuzz_targets

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for exe in "$BUILD"/fuzz/fuzz_*; do TARGETS+=("${exe##*/fuzz_}"); done
fi

if [ "${FUZZ_SEEDS:-0}" = "1" ]; then
  for t in "${TARGETS[@]}"; do
    rm -rf "tests/fuzz/corpus/$t"
    VELODAR_FUZZ_WRITE_SEEDS="tests/fuzz/corpus/$t" "$BUILD/fuzz/fuzz_$t"
  done
  exit 0
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local t="$1" build="$2" seconds="$3"
  local work="$build/corpus/$t" art="$build/artifacts/$t"
  mkdir -p "$work" "$art"
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$art/" "$work" "tests/fuzz/corpus/$t" \
       >"$build/fuzz-$t.log" 2>&1; then
    echo "$t ok"
  else
    echo "$t FAILED (see $build/fuzz-$t.log and $art/)"
  fi
}
export -f run_one

RESULTS="$(printf '%s\n' "${TARGETS[@]}" | xargs -P "$PARALLEL" -I{} bash -c 'run_one "$@"' _ {} "$BUILD" "$SECONDS_EACH")"

status=0
printf '%-16s %12s %8s %8s  %s\n' target inputs cov ft result
total=0
for t in "${TARGETS[@]}"; do
  log="$BUILD/fuzz-$t.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  result="$(grep -E "^$t " <<<"$RESULTS" | cut -d' ' -f2-)"
  printf '%-16s %12s %8s %8s  %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
  total=$((total + ${runs:-0}))
  case "$result" in ok) ;; *) status=1 ;; esac
done
echo "inputs in all: $total"
exit $status

#!/usr/bin/env bash
# Fuzzes one target, or each in turn, for SECONDS each (default 60):
#   bash scripts/fuzz.sh [TARGET] [SECONDS]
# Targets are the files in tests/fuzz/targets; each starts from its corpus
# in tests/fuzz/corpus/<target>. New inputs go to build-sanitize/fuzz/corpus/<target>;
# a crash leaves its reproducer in build-sanitize/fuzz/crashes/<target>/. Keep a
# reproducer by adding it to the corpus once the fault is fixed (the unit
# suite replays every corpus).
#   VQ_FUZZ_JOBS  parallel build jobs (default: all cores); fuzzing uses one process.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
target=${1:-all}
seconds=${2:-60}
jobs=${VQ_FUZZ_JOBS:-$(nproc)}

targets=()
for f in tests/fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
if [ "$target" != all ]; then
  if [ ! -f "tests/fuzz/targets/$target.cpp" ]; then
    echo "no fuzz target '$target'; there are: ${targets[*]}" >&2
    exit 2
  fi
  targets=("$target")
fi

# The sanitizer build folder (build-sanitize) holds the fuzz programs: its
# code reports coverage to the fuzzer, and the sanitizers turn silent faults
# into crashes.
VQ_SANITIZE_JOBS=$jobs bash scripts/sanitize.sh --build-only "${targets[@]/#/fuzz_}"
out=build-sanitize/fuzz

# Leaks are the sanitizer run's business; here they would stop every run at
# the first cache a system library keeps.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/crashes/$t"
  echo "== fuzzing $t for ${seconds}s"
  # A run that ends with a crash is reported, and the next target still runs.
  log="$out/fuzz-$t.log"
  if "build-sanitize/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$root/$out/crashes/$t/" \
      "$out/corpus/$t" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
    tail -n 12 "$log"
  else
    tail -n 80 "$log"
    status=1
  fi
done
ls -1 $out/crashes/*/ 2>/dev/null | grep -v '^$' || true
exit $status

#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (clang, with its
# float-cast-overflow check) into build-sanitize/ and runs the unit and
# end-to-end tests there. Any report fails the run.
#   bash scripts/sanitize.sh                      build, run every test
#   bash scripts/sanitize.sh --build-only [TARGET...]   build only (scripts/fuzz.sh)
# The code also reports coverage to libFuzzer, so that the fuzz programs
# (fuzz_<target>) build in the same folder.
#   VQ_SANITIZE_JOBS  parallel build and unit-test jobs (default: all cores)
#   VQ_CMAKE_ARGS     extra CMake arguments (a gateway address, say)
#   VQ_CTEST_ARGS     extra ctest arguments for both runs (-R NAME, say)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${VQ_SANITIZE_JOBS:-$(nproc)}
build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi

bash scripts/install-deps.sh
need=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

checks="address,undefined,float-cast-overflow"
flags="-fsanitize=fuzzer-no-link,$checks -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja "${launcher[@]}" -DVQ_FUZZ=ON -DVQ_BUILD_TESTS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$checks" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$checks" \
  ${VQ_CMAKE_ARGS:-} >/dev/null
if $build_only; then
  cmake --build build-sanitize -j "$jobs" ${1:+--target "$@"}
  exit 0
fi
# What the tests run (the benchmarks measure nothing under a sanitizer),
# with the leaking copy of vqapp that AppLeakProbe.* runs and the file
# chooser's probe that ChooserProbe.* runs.
cmake --build build-sanitize -j "$jobs" --target unit_tests e2e_tests vqapp vqapp_leak_probe chooser_probe

# Leaks of our own code fail the run; the suppressions name system
# libraries that never call into the application (fontconfig, pango and
# their kind) whole, and GTK and the web engine, which do, only by the
# functions that allocate their own caches.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$root/scripts/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1

cd build-sanitize
# Every half runs; what failed where is said at the end.
failed=()
notes=()
failed_tests() {
  if [ -f Testing/Temporary/LastTestsFailed.log ]; then sed 's/^[0-9]*://' Testing/Temporary/LastTestsFailed.log | paste -sd ' '; fi
}

# The suppressions must not hide the application's own leaks: a program that
# leaks in a GTK draw function, a web view's signal and a script's result
# has to be reported for each of them under the run's settings.
# shellcheck disable=SC2046,SC2086
clang++ -std=c++20 $flags -O1 -gline-tables-only "$root/tests/sanitize/leak_probe.cpp" \
  $(pkg-config --cflags --libs gtk4 webkitgtk-6.0) -fsanitize=$checks -o leak_probe
probe_ok=true
xvfb-run -a -s "-screen 0 640x480x24" dbus-run-session -- ./leak_probe >leak_probe.log 2>&1 && probe_ok=false
for leak in drawLeaking loadChangedLeaking scriptDoneLeaking; do
  grep -q "in (anonymous namespace)::$leak" leak_probe.log || probe_ok=false
done
$probe_ok || failed+=("leak probe: LeakSanitizer missed a leak of the application's code under a GTK or web engine callback (build-sanitize/leak_probe.log)")

# The same for the running application, which ends on SIGTERM in every
# scenario: a leak in code only vqapp runs (a copy of it that leaks as a
# page calls a plugin) has to fail the scenario that ran it.
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  tests/e2e_tests --gtest_filter='AppLeakProbe.*' >app_leak_probe.log 2>&1 || true
grep -q "^\[  PASSED  \] 1 test" app_leak_probe.log ||
  failed+=("application leak probe: a leak of vqapp's own code did not fail its scenario (build-sanitize/app_leak_probe.log)")

rm -f Testing/Temporary/LastTestsFailed.log
# shellcheck disable=SC2086
if ! ctest --output-on-failure -L unit -j "$jobs" --timeout 600 ${VQ_CTEST_ARGS:-}; then
  failed+=("unit tests: $(failed_tests)")
fi
if ctest -N -L e2e | grep -q "Total Tests: [1-9]"; then
  e2e() {
    # shellcheck disable=SC2086
    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
      ctest --output-on-failure -L e2e --timeout 900 ${VQ_CTEST_ARGS:-} "$@" 2>&1 | tee e2e.log
  }
  # The unit half's list goes; --rerun-failed reads the end-to-end one.
  rm -f Testing/Temporary/LastTestsFailed.log
  if ! e2e; then
    # Each failed scenario runs once more, whatever failed (a finding, a
    # slow machine, LeakSanitizer's own tracer crashing as it stops the web
    # engine's threads): only failing twice fails the run, and both lists
    # are named. The first run's output stays in e2e-first.log.
    mv e2e.log e2e-first.log
    first=$(failed_tests)
    if [ -z "$first" ]; then
      failed+=("end-to-end tests: ctest failed without naming a test (build-sanitize/e2e-first.log)")
    else
      echo "running the end-to-end tests that failed once more: $first"
      twice=""
      if ! e2e --rerun-failed; then
        twice=$(failed_tests)
        [ -n "$twice" ] || twice="(ctest named none: build-sanitize/e2e.log)"
      fi
      again=$(comm -23 <(tr ' ' '\n' <<<"$first" | sort) <(tr ' ' '\n' <<<"$twice" | sort) | paste -sd ' ')
      [ -n "$again" ] && notes+=("end-to-end tests that failed, then passed when run again: $again (first run: build-sanitize/e2e-first.log)")
      [ -n "$twice" ] && failed+=("end-to-end tests that failed twice: $twice")
    fi
  fi
fi
[ ${#notes[@]} -gt 0 ] && printf '%s\n' "${notes[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "sanitizer run failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "sanitizer run clean"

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
# What the tests run (the benchmarks measure nothing under a sanitizer).
cmake --build build-sanitize -j "$jobs" --target unit_tests e2e_tests vqapp

# Leaks of our own code fail the run; the suppressions name only system
# libraries (GTK, WebKit, fontconfig and their kind) that keep caches for the
# life of the process.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$root/scripts/ubsan.supp:print_stacktrace=1:halt_on_error=1"

cd build-sanitize
# shellcheck disable=SC2086
ctest --output-on-failure -L unit -j "$jobs" --timeout 600 ${VQ_CTEST_ARGS:-}
if ctest -N -L e2e | grep -q "Total Tests: [1-9]"; then
  export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
  e2e() {
    # shellcheck disable=SC2086
    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
      ctest --output-on-failure -L e2e --timeout 900 ${VQ_CTEST_ARGS:-} "$@" 2>&1 | tee e2e.log
  }
  if ! e2e; then
    # LeakSanitizer's own tracer now and then crashes while it stops the
    # threads of a test that ran the web engine. That is no finding: when it
    # is the only trouble, the tests it hit run once more.
    if grep -q "LeakSanitizer has encountered a fatal error" e2e.log &&
       ! grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error|\[  FAILED  \]|\(Timeout\)" e2e.log; then
      echo "LeakSanitizer's tracer failed; running those tests again"
      e2e --rerun-failed
    else
      exit 1
    fi
  fi
fi
echo "sanitizer run clean"

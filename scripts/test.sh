#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the headless unit
# tests, then the end-to-end tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Every target, also in a build folder that the demo script began.
VQ_CMAKE_ARGS="-DVQ_BUILD_TESTS=ON ${VQ_CMAKE_ARGS:-}" bash scripts/build.sh
cd build
ctest --output-on-failure -L unit -j "$(nproc)" --timeout 120
if ctest -N -L e2e | grep -q "Total Tests: [1-9]"; then
  # WebKit under Xvfb: one server for the whole run, software rendering.
  export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    ctest --output-on-failure -L e2e --timeout 300
fi

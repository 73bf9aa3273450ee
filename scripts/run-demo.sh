#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo application. Without
# a display it runs under Xvfb and leaves a screenshot in build/demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The demo needs the application alone: a first build leaves the tests and
# benchmarks out, a build folder made before keeps its settings.
if [ ! -f build/CMakeCache.txt ]; then
  export VQ_CMAKE_ARGS="-DVQ_BUILD_TESTS=OFF ${VQ_CMAKE_ARGS:-}"
fi
bash scripts/build.sh vqapp
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/vqapp "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  build/src/vqapp --screenshot build/demo.png --screenshot-after 20 --quit-after-screenshot "$@"
echo "Screenshot: build/demo.png"

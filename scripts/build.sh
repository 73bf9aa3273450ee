#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors under CI): every
# target, or only the targets named (bash scripts/build.sh vqapp).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DVQ_WERROR="$werror" ${VQ_CMAKE_ARGS:-} >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build build -j "$(nproc)" "${targets[@]}"

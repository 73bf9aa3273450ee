#!/usr/bin/env bash
# Names every C and C++ source that drifts from .clang-format, with the
# formatter version the set-up installs (another version formats otherwise).
#   bash tools/check_format.sh [SOURCE_DIR]
# Exits 1 when a file drifts, 2 when the formatter is missing.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2
formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "check_format: $formatter is missing (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' '*.c')
else
  mapfile -t files < <(find src tests tools bench -name '*.h' -o -name '*.cpp' -o -name '*.c')
fi
# One formatter run for all files; a drifting file is named in its warnings.
mapfile -t drift < <(printf '%s\0' "${files[@]}" | xargs -0 -r "$formatter" --style=file --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#drift[@]} -gt 0 ]; then
  echo "check_format: ${#drift[@]} file(s) differ from .clang-format (apply: $formatter -i --style=file FILE):"
  printf '  %s\n' "${drift[@]}"
  exit 1
fi
echo "check_format: ${#files[@]} files follow .clang-format"

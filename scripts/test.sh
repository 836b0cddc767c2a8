#!/usr/bin/env bash
# Builds and runs the whole suite twice: optimised, then under AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks included); then a short run of every fuzz target, built
# with clang and libFuzzer. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
for preset in release sanitize fuzz; do
  echo "== $preset" >&2
  cmake --preset "$preset" -DWERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

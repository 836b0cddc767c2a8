#!/usr/bin/env bash
# Builds and runs the whole suite twice: optimised, then under AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks included); then a short run of every fuzz target, built
# with clang and libFuzzer; then the Windows build (mingw-w64) and its checks under Wine. Warnings
# are errors in every preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The compiler cache lives outside the clone (ccache's own folder in the user's home) and keys
# on paths relative to the clone, so every clone of the project on this machine shares it.
export CCACHE_BASEDIR="$PWD"
jobs=$(nproc)
for preset in release sanitize fuzz; do
  echo "== $preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# The libraries built for Windows with mingw-w64: their export tables, and the store's checks
# under wine64 in one temporary prefix for the run.
echo "== windows" >&2
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

#!/usr/bin/env bash
# The main job: builds the optimised configuration and renders the demonstration page to a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target engine_demo
mkdir -p out
build/release/bin/engine_demo out/engine_demo.png
echo "wrote out/engine_demo.png"

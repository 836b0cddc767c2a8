#!/usr/bin/env bash
# The main job: builds the optimised configuration and renders the example page through MORVANE,
# band by band, to a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target riprender
mkdir -p out
build/release/bin/riprender examples/page.json -o out/page.png --summary
echo "wrote out/page.png (A4 at 600 dpi, 24-bit; try -f mono or -f grey)"

#!/usr/bin/env bash
# The main job: builds the optimised configuration and renders the bundled PDF document through
# MORVANE, band by band, in the three band formats, one PNG per page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pdfrip
mkdir -p out
for format in rgb grey mono; do
  rm -f out/xfig-howto-"$format"-*.png
  build/release/bin/pdfrip examples/xfig-howto.pdf -r 300 -f "$format" -o "out/xfig-howto-$format-%d.png" -q
  echo "wrote out/xfig-howto-$format-1.png ... -24.png (US Letter at 300 dpi, $format)"
done

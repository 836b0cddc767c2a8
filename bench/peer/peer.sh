#!/usr/bin/env bash
# Peer rows: riprender against Ghostscript drawing the same page at 600 dpi, each as a whole
# process (start, rendering, encoding, writing), per band format, PNG against PNG and raw against
# raw: the example page with its blend, the example page without it, and a blank page.
#
# The page reaches Ghostscript as a PDF written from the same script by page2pdf (bench/peer/page_pdf.h
# says how each operation is translated), one for each band format: grey and 1-bit pages take
# their colours as the renderer's grey, so both draw the same grey. The page with the blend keeps the raster operations
# that read the page as blend modes; the page without it draws them as copies (--opaque-rops), so
# that it needs no transparency at all, Ghostscript's fastest case. Ghostscript runs as a user
# would start it: -dNOPAUSE -dBATCH -dSAFER -q, its own defaults for rendering threads, bands and
# buffers. Runs are interleaved (riprender, then Ghostscript, the order swapped every other run)
# and each figure is the median of PEER_RUNS runs (default 5) of wall time, with the ratio of
# the fastest runs beside it. Output files go to TMPDIR (default /tmp).
#
# Before timing, every pair is rendered once and checked: the same size and kind, and for raw
# output the same look region by region (bench/peer/peer_check.py).
#
# Ghostscript is installed here (Debian's package) when missing, never by the project's own
# dependencies: the tests do not use it.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${PEER_RUNS:-5}

if ! command -v gs >/dev/null; then
  echo "installing ghostscript for the peer rows" >&2
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq || true
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ghostscript >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target riprender page2pdf >/dev/null
riprender=$root/build/release/bin/riprender
page2pdf=$root/build/release/bin/page2pdf

work=$(mktemp -d "${TMPDIR:-/tmp}/peer.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 bench/peer/peer_check.py variants examples/page.json "$work"
pages=(page-blend page-noblend blank)
# PEER_DRAWN_ONLY=1: only the drawn pages' rows (below).
[ "${PEER_DRAWN_ONLY:-0}" = 1 ] && pages=()
formats=(mono grey rgb)
# A PDF per page and format: grey and 1-bit pages take their colours as the renderer's grey.
for format in "${formats[@]}"; do
  "$page2pdf" "$work/page-blend.json" -r 600 -f "$format" -o "$work/page-blend-$format.pdf"
  "$page2pdf" "$work/page-noblend.json" -r 600 -f "$format" --opaque-rops -o "$work/page-noblend-$format.pdf"
  "$page2pdf" "$work/blank.json" -r 600 -f "$format" -o "$work/blank-$format.pdf"
done

declare -A page_title=([page-blend]="example page with blend" [page-noblend]="example page without blend"
                       [blank]="blank page")
declare -A raw_ext=([mono]=pbm [grey]=pgm [rgb]=ppm)
declare -A gs_png=([mono]=pngmono [grey]=pnggray [rgb]=png16m)
declare -A gs_raw=([mono]=pbmraw [grey]=pgmraw [rgb]=ppmraw)
outputs=(png raw)

# The two commands of a row (page, format, output) into the array `command`; the output files
# are named by the row.
rip_command() {
  local ext=png
  [ "$3" = raw ] && ext=${raw_ext[$2]}
  command=("$riprender" "$work/$1.json" -o "$work/rip-$1-$2.$ext" -f "$2" -r 600 -q)
}
gs_command() {
  local device=${gs_png[$2]} ext=png
  [ "$3" = raw ] && device=${gs_raw[$2]} ext=${raw_ext[$2]}
  command=(gs -dNOPAUSE -dBATCH -dSAFER -q -r600 "-sDEVICE=$device" -o "$work/gs-$1-$2.$ext" "$work/$1-$2.pdf")
}

# Wall time in milliseconds of one run of `command`, which must succeed.
elapsed_ms() {
  local start=$EPOCHREALTIME
  "${command[@]}" >/dev/null
  local end=$EPOCHREALTIME
  ms=$(( (${end/./} - ${start/./}) / 1000 ))
}

echo "checking that both draw the same pages"
check_failed=0
for page in "${pages[@]}"; do
  for format in "${formats[@]}"; do
    for output in "${outputs[@]}"; do
      rip_command "$page" "$format" "$output" && "${command[@]}" >/dev/null
      gs_command "$page" "$format" "$output" && "${command[@]}" >/dev/null
    done
    echo "${page_title[$page]}, $format:"
    ext=${raw_ext[$format]}
    python3 bench/peer/peer_check.py pnm "$work/$page.json" "$work/rip-$page-$format.$ext" "$work/gs-$page-$format.$ext" ||
      check_failed=1
    python3 bench/peer/peer_check.py png "$work/rip-$page-$format.png" "$work/gs-$page-$format.png" || check_failed=1
    rm -f "$work"/rip-"$page"-* "$work"/gs-"$page"-*
  done
done

declare -A times
for ((run = 0; run < runs; run++)); do
  for page in "${pages[@]}"; do
    for format in "${formats[@]}"; do
      for output in "${outputs[@]}"; do
        row="$page $format $output"
        order=(rip gs)
        ((run % 2)) && order=(gs rip)
        for who in "${order[@]}"; do
          "${who}_command" "$page" "$format" "$output"
          elapsed_ms
          times[$row $who]+="$ms "
        done
        rm -f "$work"/rip-* "$work"/gs-*
      done
    done
  done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
best() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -1; }

echo
echo "peer: riprender / Ghostscript $(gs --version), the same page at 600 dpi, whole process, median of $runs interleaved runs"
echo "(ratio: riprender's time over Ghostscript's; lower is faster, 0.33x is a third of Ghostscript's time;"
echo " best: the same for each command's fastest run; files written under ${TMPDIR:-/tmp})"
printf '%-28s %-6s %-8s %14s %14s %8s %8s\n' page format output "riprender ms" "gs ms" ratio best
for page in "${pages[@]}"; do
  for format in "${formats[@]}"; do
    for output in "${outputs[@]}"; do
      row="$page $format $output"
      rip=$(median "${times[$row rip]}")
      peer=$(median "${times[$row gs]}")
      label=PNG/PNG
      [ "$output" = raw ] && label=raw/raw
      printf '%-28s %-6s %-8s %14s %14s %7.2fx %7.2fx\n' "${page_title[$page]}" "$format" "$label" "$rip" "$peer" \
        "$(awk -v a="$rip" -v b="$peer" 'BEGIN {print a / b}')" \
        "$(awk -v a="$(best "${times[$row rip]}")" -v b="$(best "${times[$row gs]}")" 'BEGIN {print a / b}')"
    done
  done
done

# Drawn pages: the bench pages of 10-point text, a complex filled path and cosmetic line art
# (bench/pages), rgb and 1-bit, the same way. Text reaches the PDF as the renderer's font files
# and glyph positions, paths as PDF paths (bench/peer/page_pdf_parts.h). Their check compares tiles
# (bench/peer/peer_check_drawn.py): darkness alike, and glyphs and lines in the same place.
drawn=(text path lineart)
drawn_formats=(rgb mono)
declare -A drawn_title=([text]="page of 10-point text" [path]="complex filled path" [lineart]="cosmetic line art")
declare -A drawn_placed=([text]=--placed [path]= [lineart]=--placed)
for page in "${drawn[@]}"; do
  cp "bench/pages/$page.json" "$work/$page.json"
  for format in "${drawn_formats[@]}"; do
    "$page2pdf" "$work/$page.json" -r 600 -f "$format" -o "$work/$page-$format.pdf"
  done
done
echo
echo "checking that both draw the same drawn pages"
for page in "${drawn[@]}"; do
  for format in "${drawn_formats[@]}"; do
    for output in "${outputs[@]}"; do
      rip_command "$page" "$format" "$output" && "${command[@]}" >/dev/null
      gs_command "$page" "$format" "$output" && "${command[@]}" >/dev/null
    done
    echo "${drawn_title[$page]}, $format:"
    ext=${raw_ext[$format]}
    # shellcheck disable=SC2086  # the flag is a word or nothing
    python3 bench/peer/peer_check_drawn.py ${drawn_placed[$page]} "$work/rip-$page-$format.$ext" "$work/gs-$page-$format.$ext" ||
      check_failed=1
    python3 bench/peer/peer_check.py png "$work/rip-$page-$format.png" "$work/gs-$page-$format.png" || check_failed=1
    rm -f "$work"/rip-"$page"-* "$work"/gs-"$page"-*
  done
done
for ((run = 0; run < runs; run++)); do
  for page in "${drawn[@]}"; do
    for format in "${drawn_formats[@]}"; do
      for output in "${outputs[@]}"; do
        row="$page $format $output"
        order=(rip gs)
        ((run % 2)) && order=(gs rip)
        for who in "${order[@]}"; do
          "${who}_command" "$page" "$format" "$output"
          elapsed_ms
          times[$row $who]+="$ms "
        done
        rm -f "$work"/rip-* "$work"/gs-*
      done
    done
  done
done
echo
printf '%-28s %-6s %-8s %14s %14s %8s %8s\n' page format output "riprender ms" "gs ms" ratio best
for page in "${drawn[@]}"; do
  for format in "${drawn_formats[@]}"; do
    for output in "${outputs[@]}"; do
      row="$page $format $output"
      rip=$(median "${times[$row rip]}")
      peer=$(median "${times[$row gs]}")
      label=PNG/PNG
      [ "$output" = raw ] && label=raw/raw
      printf '%-28s %-6s %-8s %14s %14s %7.2fx %7.2fx\n' "${drawn_title[$page]}" "$format" "$label" "$rip" "$peer" \
        "$(awk -v a="$rip" -v b="$peer" 'BEGIN {print a / b}')" \
        "$(awk -v a="$(best "${times[$row rip]}")" -v b="$(best "${times[$row gs]}")" 'BEGIN {print a / b}')"
    done
  done
done

if ((check_failed)); then
  echo "the check found pages that differ (above): the ratios compare different work" >&2
  exit 1
fi

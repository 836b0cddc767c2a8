#!/usr/bin/env bash
# The PDF rows: real documents (bench/pdf/fetch.sh) rendered at 600 dpi in each band format by
# pdfrip, by `mutool draw` and by Ghostscript's raw devices, each as a whole process with its pages
# going to /dev/null. Prints a markdown table: each command's best wall time of RUNS runs
# (interleaved, so that the three see the same machine), its peak memory, and pdfrip's time as a
# ratio to the other two measured in the same run.
#
#   bench/pdf/pdf_bench.sh PDFRIP [CACHE]
#
#   PDFRIP      the pdfrip program (the build's bin/pdfrip)
#   CACHE       where fetch.sh keeps the documents (its default when left out)
#   RUNS        runs of each command, the best kept (default 3)
#   BAND_ROWS   pdfrip's and mutool's band height (default 128)
#   DPI         resolution (default 600)
#   FORMATS     band formats to time (default "mono grey rgb")
#   PDF_KINDS   documents to time, by kind (default all that fetch.sh lists: text vector image)
#
# Before timing, each command renders each document once at 72 dpi into a byte count: the three
# must write the same amount of page (within 2 %), so that none skips a page or fails quietly.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
pdfrip=${1:?usage: pdf_bench.sh PDFRIP [CACHE]}
cache=${2:-}
runs=${RUNS:-3}
band=${BAND_ROWS:-128}
dpi=${DPI:-600}
formats=${FORMATS:-mono grey rgb}
kinds=${PDF_KINDS:-text vector image}

[ -x "$pdfrip" ] || { echo "pdf_bench.sh: $pdfrip is not a program" >&2; exit 2; }
for tool in mutool gs; do
  command -v "$tool" >/dev/null || { echo "pdf_bench.sh: $tool is missing (scripts/deps.sh installs it)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "pdf_bench.sh: /usr/bin/time is missing (Debian's time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The command line of one tool for a document, its page list, a format and a resolution, writing
# its pages to `out` (a path, or - for standard output).
command_for() {
  local tool=$1 file=$2 pages=$3 format=$4 res=$5 out=$6 pnm device
  case $format in mono) pnm=pbm ;; grey) pnm=pgm ;; rgb) pnm=ppm ;; esac
  device=${pnm}raw
  case $tool in
    pdfrip) cmd=("$pdfrip" "$file" -f "$format" -r "$res" -b "$band" -q --pages "$pages" -o -) ;;
    mutool) cmd=(mutool draw -q -A 0 -B "$band" -r "$res" -F "$pnm" -o "$out" "$file" "$pages") ;;
    gs) cmd=(gs -q -dNOPAUSE -dBATCH -dSAFER "-sDEVICE=$device" "-r$res" "-sPageList=$pages"
             "-sOutputFile=$out" "$file") ;;
  esac
}

# Runs the command of `cmd` once; sets `seconds` (wall time) and `kb` (peak resident memory).
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "${cmd[@]}" </dev/null >/dev/null 2>"$work/err" || fail "$1"
  read -r seconds kb < <(tail -n 1 "$work/time")
}

fail() {
  echo "pdf_bench.sh: $1 failed: ${cmd[*]}" >&2
  cat "$work/err" >&2
  exit 1
}

declare -A path_of pages_of
while IFS=$'\t' read -r kind pages path; do
  path_of[$kind]=$path
  pages_of[$kind]=$pages
done < <("$here/fetch.sh" ${cache:+"$cache"})

# The check: the same number of bytes of page from each tool.
for kind in $kinds; do
  [ -n "${path_of[$kind]:-}" ] || { echo "pdf_bench.sh: no $kind document from fetch.sh" >&2; exit 2; }
  for format in $formats; do
    declare -A bytes=()
    for tool in pdfrip mutool gs; do
      command_for "$tool" "${path_of[$kind]}" "${pages_of[$kind]}" "$format" 72 -
      bytes[$tool]=$("${cmd[@]}" </dev/null 2>"$work/err" | wc -c) || fail "$tool"
    done
    for tool in mutool gs; do
      if [ $((bytes[pdfrip] * 50)) -lt $((bytes[$tool] * 49)) ] || [ $((bytes[pdfrip] * 49)) -gt $((bytes[$tool] * 50)) ]; then
        echo "pdf_bench.sh: $kind $format: pdfrip wrote ${bytes[pdfrip]} bytes of page, $tool ${bytes[$tool]}" >&2
        exit 1
      fi
    done
  done
done

echo "| document | pages | format | pdfrip s | MB | mutool s | MB | gs s | MB | pdfrip/gs | pdfrip/mutool |"
echo "| --- | --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
for kind in $kinds; do
  file=${path_of[$kind]}
  pages=${pages_of[$kind]}
  for format in $formats; do
    declare -A best=() peak=()
    for ((run = 0; run < runs; ++run)); do
      for tool in pdfrip mutool gs; do
        command_for "$tool" "$file" "$pages" "$format" "$dpi" /dev/null
        timed "$tool"
        if [ -z "${best[$tool]:-}" ] || awk -v a="$seconds" -v b="${best[$tool]}" 'BEGIN { exit !(a < b) }'; then
          best[$tool]=$seconds
        fi
        [ "${peak[$tool]:-0}" -ge "$kb" ] || peak[$tool]=$kb
      done
    done
    awk -v d="$kind $(basename "$file")" -v p="$pages" -v f="$format" \
        -v r="${best[pdfrip]}" -v rm="${peak[pdfrip]}" -v m="${best[mutool]}" -v mm="${peak[mutool]}" \
        -v g="${best[gs]}" -v gm="${peak[gs]}" 'BEGIN {
      printf "| %s | %s | %s | %.2f | %.0f | %.2f | %.0f | %.2f | %.0f | %.2f | %.2f |\n",
             d, p, f, r, rm / 1024, m, mm / 1024, g, gm / 1024, (g > 0 ? r / g : 0), (m > 0 ? r / m : 0)
    }'
  done
done
echo
echo "Best of $runs runs, ${dpi} dpi, bands of $band rows (pdfrip, mutool); MB: peak resident memory over the runs."

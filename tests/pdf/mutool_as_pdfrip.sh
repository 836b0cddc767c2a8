#!/bin/sh
# Plays pdfrip's command line (IN.pdf -f mono|grey|rgb -r DPI -b ROWS|page [-q] [--pages LIST]
# -o PATTERN) with `mutool draw`, so that the comparison harness can be run before pdfrip exists:
# every comparison must then come out with no difference at all. Not a test of anything else.
set -eu
input= format=rgb dpi=72 band= output= pages=
while [ $# -gt 0 ]; do
  case "$1" in
    -f|--format) format=$2; shift 2 ;;
    -r|--resolution) dpi=$2; shift 2 ;;
    -b|--band-height) band=$2; shift 2 ;;
    -o|--output) output=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    -q|--quiet) shift ;;
    -*) echo "mutool_as_pdfrip.sh: unknown option $1" >&2; exit 2 ;;
    *) input=$1; shift ;;
  esac
done
case "$format" in
  mono) kind=pbm ;; grey) kind=pgm ;; rgb) kind=ppm ;;
  *) echo "mutool_as_pdfrip.sh: unknown format $format" >&2; exit 2 ;;
esac
set -- -q -A 0 -r "$dpi" -F "$kind" -o "$output"
[ -n "$band" ] && [ "$band" != page ] && set -- "$@" -B "$band"
set -- "$@" "$input"
[ -n "$pages" ] && set -- "$@" "$pages"
exec mutool draw "$@"

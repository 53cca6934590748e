#!/usr/bin/env bash
# vekpage against enscript with ps2pdf on the same 100,000-line C file, both
# two columns landscape into a PDF, run side by side in one go:
#   vekpage -l 2 -o out.pdf FILE
#   enscript -2r -f Courier7 -o - FILE | ps2pdf - out.pdf
# Prints both wall times, their ratio (goal: vekpage at least 5 times
# faster) and the peak memory of each program. RUNS=N (default 3) takes the
# best time of N runs of each, alternating.
set -euo pipefail
source "$(dirname "$0")/common.sh"
for tool in enscript ps2pdf; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

lines=${LINES_COUNT:-100000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make_c_file "$lines" >"$tmp/file.c"

vek_wall="" enscript_wall="" vek_rss=0 enscript_rss=0 gs_rss=0
for ((r = 0; r < runs; r++)); do
  measure "$tmp/vek" "$vekpage" -q -l 2 -o "$tmp/vekpage.pdf" "$tmp/file.c"
  if [[ -z $vek_wall ]] || awk -v a="$wall" -v b="$vek_wall" 'BEGIN { exit !(a < b) }'; then
    vek_wall=$wall
  fi
  ((rss_kb > vek_rss)) && vek_rss=$rss_kb

  # Each stage of the pipeline under its own time -v, for its own peak.
  measure "$tmp/pipe" bash -c '
    set -o pipefail
    /usr/bin/time -v -o "$1/enscript.time" enscript -q -2r -f Courier7 -o - "$1/file.c" |
      /usr/bin/time -v -o "$1/gs.time" ps2pdf - "$1/enscript.pdf"' _ "$tmp"
  if [[ -z $enscript_wall ]] || awk -v a="$wall" -v b="$enscript_wall" 'BEGIN { exit !(a < b) }'; then
    enscript_wall=$wall
  fi
  e=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/enscript.time")
  g=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/gs.time")
  ((e > enscript_rss)) && enscript_rss=$e
  ((g > gs_rss)) && gs_rss=$g
done

ratio=$(awk -v a="$enscript_wall" -v b="$vek_wall" 'BEGIN { printf "%.1f", a / b }')
printf '%s lines, %s bytes of C, layout 2 (two columns, landscape), best of %s\n' \
  "$lines" "$(stat -c %s "$tmp/file.c")" "$runs"
printf '%-28s %8s %10s %8s %10s\n' "" "wall s" "peak MB" pages "PDF MB"
printf '%-28s %8s %10s %8s %10s\n' "vekpage" "$vek_wall" "$(mb "$vek_rss")" \
  "$(pdf_pages "$tmp/vekpage.pdf")" "$(mb $(($(stat -c %s "$tmp/vekpage.pdf") / 1024)))"
printf '%-28s %8s %10s %8s %10s\n' "enscript | ps2pdf" "$enscript_wall" \
  "$(mb "$enscript_rss")+$(mb "$gs_rss")" "$(pdf_pages "$tmp/enscript.pdf")" \
  "$(mb $(($(stat -c %s "$tmp/enscript.pdf") / 1024)))"
echo "  (peak MB of enscript + peak MB of ps2pdf's gs, running at the same time)"
echo "vekpage is ${ratio}x faster (goal: 5x)"
awk -v r="$ratio" 'BEGIN { exit !(r >= 5) }' || { echo "bench: below the 5x goal" >&2; exit 1; }

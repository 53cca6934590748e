#!/usr/bin/env bash
# vekpage against enscript on the same 100,000-line C file, two columns
# landscape, run side by side in one go:
#   vekpage -l 2 -o out.pdf FILE                          (all cores)
#   enscript -2r -f Courier7 -o - FILE | ps2pdf - out.pdf  (PDF, the peer)
#   enscript -2r -f Courier7 -o out.ps FILE                (PostScript alone)
# and, reported but not gated, vekpage with -n and with --highlight.
# Goals: vekpage at least 30 times faster than enscript with ps2pdf, faster
# than enscript writing PostScript alone and on one thread (--jobs 1) at
# least 1.5 times as fast as enscript writing PostScript, at most 30 MB of
# peak memory, and a PDF no larger than the one our writer gave when it
# showed every glyph by four hex digits. RUNS=N (default 3) takes the best
# time of N runs of each, alternating.
set -euo pipefail
source "$(dirname "$0")/common.sh"
require_tools enscript ps2pdf

lines=${LINES_COUNT:-100000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make_c_file "$lines" >"$tmp/file.c"

# The PDF of the 100,000-line file with every glyph as four hex digits, in
# bytes.
hex_bytes=757953

declare -A best peak
keep() {  # keep NAME: the best wall time and the highest peak of NAME so far
  if [[ -z ${best[$1]:-} ]] || awk -v a="$wall" -v b="${best[$1]}" 'BEGIN { exit !(a < b) }'; then
    best[$1]=$wall
  fi
  ((rss_kb > ${peak[$1]:-0})) && peak[$1]=$rss_kb
  return 0
}

for ((r = 0; r < runs; r++)); do
  measure "$tmp/vek" "$vekpage" -q -l 2 -o "$tmp/vekpage.pdf" "$tmp/file.c"
  keep vekpage
  measure "$tmp/vek1" "$vekpage" -q --jobs 1 -l 2 -o "$tmp/vekpage1.pdf" "$tmp/file.c"
  keep vekpage1
  measure "$tmp/vekn" "$vekpage" -q -n -l 2 -o "$tmp/vekpage-n.pdf" "$tmp/file.c"
  keep vekpage_n
  measure "$tmp/vekh" "$vekpage" -q --highlight -l 2 -o "$tmp/vekpage-h.pdf" "$tmp/file.c"
  keep vekpage_h

  # Each stage of the pipeline under its own time -v, for its own peak.
  measure "$tmp/pipe" bash -c '
    set -o pipefail
    /usr/bin/time -v -o "$1/enscript.time" enscript -q -2r -f Courier7 -o - "$1/file.c" |
      /usr/bin/time -v -o "$1/gs.time" ps2pdf - "$1/enscript.pdf"' _ "$tmp"
  keep pipeline
  e=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/enscript.time")
  g=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/gs.time")
  ((e > ${peak[enscript]:-0})) && peak[enscript]=$e
  ((g > ${peak[gs]:-0})) && peak[gs]=$g

  measure "$tmp/ps" enscript -q -2r -f Courier7 -o "$tmp/enscript.ps" "$tmp/file.c"
  keep ps
done

size() { mb $(($(stat -c %s "$1") / 1024)); }
row() {  # row LABEL NAME FILE
  printf '%-32s %8s %10s %8s %10s\n' "$1" "${best[$2]}" "$(mb "${peak[$2]}")" \
    "$(pdf_pages "$3")" "$(size "$3")"
}
printf '%s lines, %s bytes of C, layout 2 (two columns, landscape), best of %s, %s cores, load average %s\n' \
  "$lines" "$(stat -c %s "$tmp/file.c")" "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-32s %8s %10s %8s %10s\n' "" "wall s" "peak MB" pages "file MB"
row "vekpage" vekpage "$tmp/vekpage.pdf"
row "vekpage --jobs 1" vekpage1 "$tmp/vekpage1.pdf"
row "vekpage -n" vekpage_n "$tmp/vekpage-n.pdf"
row "vekpage --highlight" vekpage_h "$tmp/vekpage-h.pdf"
printf '%-32s %8s %10s %8s %10s\n' "enscript | ps2pdf" "${best[pipeline]}" \
  "$(mb "${peak[enscript]}")+$(mb "${peak[gs]}")" "$(pdf_pages "$tmp/enscript.pdf")" \
  "$(size "$tmp/enscript.pdf")"
printf '%-32s %8s %10s %8s %10s\n' "enscript (PostScript alone)" "${best[ps]}" \
  "$(mb "${peak[ps]}")" "" "$(size "$tmp/enscript.ps")"
echo "  (peak MB of enscript + peak MB of ps2pdf's gs, running at the same time)"

ratio=$(awk -v a="${best[pipeline]}" -v b="${best[vekpage]}" 'BEGIN { printf "%.1f", a / b }')
ps_ratio=$(awk -v a="${best[ps]}" -v b="${best[vekpage]}" 'BEGIN { printf "%.2f", a / b }')
one_ratio=$(awk -v a="${best[ps]}" -v b="${best[vekpage1]}" 'BEGIN { printf "%.2f", a / b }')
bytes=$(stat -c %s "$tmp/vekpage.pdf")
size_ratio=$(awk -v a="$bytes" -v b="$hex_bytes" 'BEGIN { printf "%.3f", a / b }')
echo "vekpage is ${ratio}x faster than enscript | ps2pdf (goal: 30x)"
echo "vekpage is ${ps_ratio}x as fast as enscript writing PostScript (goal: above 1)"
echo "vekpage --jobs 1 is ${one_ratio}x as fast as enscript writing PostScript (goal: 1.5x)"
echo "vekpage's PDF is ${size_ratio} of the size with hex glyph codes (goal: at most 1)"
echo "vekpage's peak memory: $(mb "${peak[vekpage]}") MB (goal: at most 30)"

failed=0
awk -v r="$ratio" 'BEGIN { exit !(r >= 30) }' || { echo "bench: below the 30x goal" >&2; failed=1; }
awk -v r="$ps_ratio" 'BEGIN { exit !(r > 1) }' ||
  { echo "bench: not faster than enscript's PostScript" >&2; failed=1; }
awk -v r="$one_ratio" 'BEGIN { exit !(r >= 1.5) }' ||
  { echo "bench: one thread is not 1.5 times as fast as enscript's PostScript" >&2; failed=1; }
if [[ $lines -eq 100000 ]]; then
  awk -v r="$size_ratio" 'BEGIN { exit !(r <= 1) }' ||
    { echo "bench: the PDF is larger than with hex glyph codes" >&2; failed=1; }
fi
((peak[vekpage] <= 30 * 1024)) || { echo "bench: more than 30 MB of memory" >&2; failed=1; }
exit "$failed"

#!/usr/bin/env bash
# One file's two passes into a PDF through the command line (layout 2), for
# a 10,000-line and a 100,000-line C file: wall time and peak memory of each.
# The listing is streamed one line at a time, so memory must stay flat while
# the file grows tenfold. RUNS=N (default 3) takes the best of N runs.
set -euo pipefail
source "$(dirname "$0")/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-8s %10s %10s %10s %8s %12s\n' lines bytes "wall s" "peak MB" pages "lines/s"
declare -A peak
for lines in 10000 100000; do
  make_c_file "$lines" >"$tmp/file$lines.c"
  best_of "$runs" "$tmp/run" "$vekpage" -q -l 2 -o "$tmp/out$lines.pdf" "$tmp/file$lines.c"
  peak[$lines]=$rss_kb
  printf '%-8s %10s %10s %10s %8s %12s\n' "$lines" "$(stat -c %s "$tmp/file$lines.c")" \
    "$wall" "$(mb "$rss_kb")" "$(pdf_pages "$tmp/out$lines.pdf")" \
    "$(awk -v l="$lines" -v w="$wall" 'BEGIN { printf "%.0f", l / w }')"
done

growth=$(awk -v a="${peak[10000]}" -v b="${peak[100000]}" 'BEGIN { printf "%.2f", b / a }')
echo "peak memory, 100,000 vs 10,000 lines: x$growth"
# Flat means within 25% (the PDF library's page tables grow a little with the
# page count).
if awk -v g="$growth" 'BEGIN { exit !(g <= 1.25) }'; then
  echo "memory: flat"
else
  echo "memory: GROWS with the file's size" >&2
  exit 1
fi

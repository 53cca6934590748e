#!/usr/bin/env bash
# One file into a PDF through the command line (layout 2), for C files of
# 10,000, 100,000, 1,000,000 and 5,000,000 lines: wall time and peak memory
# of each. The listing is streamed one line at a time and the PDF writer
# holds a few pages in flight, so memory must stay flat while the file grows
# five hundredfold. RUNS=N (default 3) takes the best of N runs; SIZES="..."
# sets the line counts (at least two; the last two are compared).
set -euo pipefail
source "$(dirname "$0")/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-8s %10s %10s %10s %8s %12s\n' lines bytes "wall s" "peak MB" pages "lines/s"
declare -A peak
read -r -a sizes <<<"${SIZES:-10000 100000 1000000 5000000}"
for lines in "${sizes[@]}"; do
  make_c_file "$lines" >"$tmp/file$lines.c"
  best_of "$runs" "$tmp/run" "$vekpage" -q -l 2 -o "$tmp/out$lines.pdf" "$tmp/file$lines.c"
  peak[$lines]=$rss_kb
  printf '%-8s %10s %10s %10s %8s %12s\n' "$lines" "$(stat -c %s "$tmp/file$lines.c")" \
    "$wall" "$(mb "$rss_kb")" "$(pdf_pages "$tmp/out$lines.pdf")" \
    "$(awk -v l="$lines" -v w="$wall" 'BEGIN { printf "%.0f", l / w }')"
  rm -f "$tmp/file$lines.c" "$tmp/out$lines.pdf"
done

first=${sizes[0]}
last=${sizes[${#sizes[@]}-1]}
before=${sizes[${#sizes[@]}-2]}
growth=$(awk -v a="${peak[$first]}" -v b="${peak[$last]}" 'BEGIN { printf "%.2f", b / a }')
echo "peak memory, $last vs $first lines: x$growth"
# What memory the input itself costs shows between the two largest files:
# MB of peak per million lines more. The rest of the difference from the
# smallest file is fixed: the writer starts a worker (its compressor and
# its allocator's arena) only as pages wait, up to one per core, so a short
# listing uses fewer. Flat: at most 30 MB at every size, and under 1 MB more
# per million lines (the page tree and cross-reference table take a few
# bytes a page).
slope=$(awk -v a="${peak[$before]}" -v b="${peak[$last]}" -v la="$before" -v lb="$last" \
  'BEGIN { printf "%.2f", (b - a) / 1024 / ((lb - la) / 1000000) }')
highest=0
for lines in "${sizes[@]}"; do ((peak[$lines] > highest)) && highest=${peak[$lines]}; done
echo "peak memory, $before to $last lines: $slope MB more per million lines; highest $(mb "$highest") MB"
if awk -v s="$slope" -v h="$highest" 'BEGIN { exit !(s < 1 && h <= 30 * 1024) }'; then
  echo "memory: flat"
else
  echo "memory: GROWS with the file's size" >&2
  exit 1
fi

#!/usr/bin/env bash
# One file into a PDF through the command line (layout 2), for C files of
# 10,000, 100,000, 1,000,000 and 5,000,000 lines: wall time and peak memory
# of each. The listing is streamed one line at a time and the PDF writer
# holds a few pages in flight, so memory must stay flat while the file grows
# five hundredfold. RUNS=N (default 3) takes the best of N runs; SIZES="..."
# sets the line counts (at least two; the last two are compared). Then the
# threads against the I/O floor and many small files against one (below;
# FLOOR_ONLY=1 runs that part alone).
set -euo pipefail
source "$(dirname "$0")/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
# FLOOR_ONLY=1 runs the last part alone: the threads against the I/O floor.
if [[ -z ${FLOOR_ONLY:-} ]]; then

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
  failed=1
fi

# Memory for many files and for many pages, each at two sizes side by side:
#   files: folders of 100 one-line C files, FILES (default "10000 100000")
#          of them, layout 1, three ways: plain, with a contents (--toc)
#          and highlighted (--highlight); for each, the bytes of peak per
#          file more from the smaller tree to the larger;
#   pipe:  yes | head -n N | vekpage -l 1 -o x.pdf - for PIPE_PAGES
#          (default "100000 1000000"; "1000000 10000000" for the 10-million
#          page run, about 15 minutes here) pages, the lines a page takes
#          measured first: the bytes of peak per page more.
# Flat: at most 30 MB at the larger size, and under 100 bytes a file and 1
# byte a page more.
read -r -a tree_sizes <<<"${FILES:-10000 100000}"
read -r -a pipe_pages <<<"${PIPE_PAGES:-100000 1000000}"
declare -A tree_peak pipe_peak
tree_ways=(plain toc highlight)
declare -A way_options=([plain]="" [toc]="--toc" [highlight]="--highlight")
printf '\n%-28s %10s %10s %10s\n' "" "wall s" "peak MB" pages
for count in "${tree_sizes[@]}"; do
  rm -rf "$tmp/files"
  for ((f = 0; f < count; f++)); do
    ((f % 100 == 0)) && mkdir -p "$tmp/files/d$((f / 100))"
    echo "int f$f;" >"$tmp/files/d$((f / 100))/f$f.c"
  done
  for way in "${tree_ways[@]}"; do
    # shellcheck disable=SC2086  # the options split into words on purpose
    measure "$tmp/files-run" "$vekpage" -q -l 1 ${way_options[$way]} -o "$tmp/files.pdf" \
      "$tmp/files"
    tree_peak[$way,$count]=$rss_kb
    printf '%-28s %10s %10s %10s\n' "$count files, $way" "$wall" "$(mb "$rss_kb")" \
      "$(pdf_pages "$tmp/files.pdf")"
    rm -f "$tmp/files.pdf"
  done
  rm -rf "$tmp/files"
done
awk 'BEGIN { for (i = 0; i < 10100; i++) print "y" }' >"$tmp/probe.txt"
"$vekpage" -q -l 1 -o "$tmp/probe.pdf" "$tmp/probe.txt"
per_page=$((10100 / $(pdf_pages "$tmp/probe.pdf")))
for pages in "${pipe_pages[@]}"; do
  measure "$tmp/pipe-run" bash -c 'yes | head -n "$1" | "$2" -q -l 1 -o "$3" -' _ \
    "$((pages * per_page))" "$vekpage" "$tmp/pipe.pdf"
  pipe_peak[$pages]=$rss_kb
  printf '%-28s %10s %10s %10s\n' "pipe of $((pages * per_page)) lines" "$wall" \
    "$(mb "$rss_kb")" "$(pdf_pages "$tmp/pipe.pdf")"
  rm -f "$tmp/pipe.pdf"
done
per_unit() {  # per_unit PEAK_KB_A PEAK_KB_B A B: bytes of peak per unit more
  awk -v a="$1" -v b="$2" -v la="$3" -v lb="$4" 'BEGIN { printf "%.1f", (b - a) * 1024 / (lb - la) }'
}
small=${tree_sizes[0]} large=${tree_sizes[${#tree_sizes[@]}-1]}
for way in "${tree_ways[@]}"; do
  per_file=$(per_unit "${tree_peak[$way,$small]}" "${tree_peak[$way,$large]}" "$small" "$large")
  echo "files, $way: $per_file bytes of peak a file more"
  if awk -v f="$per_file" -v h="${tree_peak[$way,$large]}" 'BEGIN { exit !(f < 100 && h <= 30 * 1024) }'; then
    echo "memory for many files, $way: flat"
  else
    echo "memory for many files, $way: GROWS with the files" >&2
    failed=1
  fi
done
small_pipe=${pipe_pages[0]} large_pipe=${pipe_pages[${#pipe_pages[@]}-1]}
per_pipe_page=$(per_unit "${pipe_peak[$small_pipe]}" "${pipe_peak[$large_pipe]}" \
  "$small_pipe" "$large_pipe")
echo "pipe: $per_pipe_page bytes of peak a page more"
if awk -v p="$per_pipe_page" -v h="${pipe_peak[$large_pipe]}" 'BEGIN { exit !(p < 1 && h <= 30 * 1024) }'; then
  echo "memory for many pages: flat"
else
  echo "memory for many pages: GROWS with the pages" >&2
  failed=1
fi
fi

# Threads and the cost of a file, side by side in one run, FLOOR_RUNS
# (default 9) times in turns, on FLOOR_LINES (default 100,000) lines:
#   floor:     the I/O alone, as one program doing nothing else would take
#              it, measured the way vekpage is (the same clock around the
#              same /usr/bin/time): the best time of reading FILE (dd to
#              /dev/null: it is in the page cache, as for vekpage), plus the
#              best of writing the PDF's bytes to a new file in the same
#              folder with fsync (dd conv=fsync; vekpage fsyncs its output
#              too), less the best of starting a program that does nothing
#              (/bin/true), which the two dd runs pay twice and vekpage once.
#              Each part is the best of its runs, so a slow fsync or a busy
#              core in one run does not move it;
#   default:   vekpage -l 2 FILE (its default threads);
#   --jobs 4, --jobs 1: the same with 4 threads in all, and with one;
#   tree:      vekpage -l 2 on a folder of 2,000 files of FLOOR_LINES / 2,000
#              lines each, 50 to a subfolder: the same lines as FILE;
#   one-sided: the tree and FILE again with --duplex off. A PDF is two-sided
#              (--duplex auto) by default, where every file starts on a
#              sheet of its own: the tree's small files each take a page
#              and an empty back, so it has several times the pages of FILE
#              with the same lines. One-sided the backs go; the pages of
#              each are shown, and the time a page of each, so that the cost
#              of a file apart from its pages shows.
# Each is given as its best time and its median. Goals, on the best times:
# the default within 2.5 times the floor and no slower than --jobs 4 (5 %
# allowed for the noise of a shared machine); the tree at most 1.5 times
# the one file.
floor_lines=${FLOOR_LINES:-100000}
floor_runs=${FLOOR_RUNS:-9}
per_file=$((floor_lines / 2000))
make_c_file "$floor_lines" >"$tmp/floor.c"
make_c_file "$per_file" >"$tmp/small.c"
for ((f = 0; f < 2000; f++)); do
  mkdir -p "$tmp/tree/dir$((f / 50))"
  cp "$tmp/small.c" "$tmp/tree/dir$((f / 50))/file$f.c"
done
"$vekpage" -q -l 2 -o "$tmp/floor.pdf" "$tmp/floor.c"
declare -A times
keep() {  # keep NAME: adds this wall time to those of NAME
  times[$1]+="$wall "
}
best_time() { tr ' ' '\n' <<<"${times[$1]}" | awk 'NF' | sort -g | head -n 1; }
median_time() {
  tr ' ' '\n' <<<"${times[$1]}" | awk 'NF' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for ((r = 0; r < floor_runs; r++)); do
  measure "$tmp/start" /bin/true
  keep start
  measure "$tmp/read" dd if="$tmp/floor.c" of=/dev/null bs=1M status=none
  keep read
  rm -f "$tmp/copy.pdf"
  measure "$tmp/write" dd if="$tmp/floor.pdf" of="$tmp/copy.pdf" bs=1M conv=fsync status=none
  keep write
  measure "$tmp/default" "$vekpage" -q -l 2 -o "$tmp/out.pdf" "$tmp/floor.c"
  keep default
  measure "$tmp/jobs4" "$vekpage" -q --jobs 4 -l 2 -o "$tmp/out.pdf" "$tmp/floor.c"
  keep jobs4
  measure "$tmp/jobs1" "$vekpage" -q --jobs 1 -l 2 -o "$tmp/out.pdf" "$tmp/floor.c"
  keep jobs1
  measure "$tmp/tree" "$vekpage" -q -l 2 -o "$tmp/tree.pdf" "$tmp/tree"
  keep tree
  measure "$tmp/tree_off" "$vekpage" -q -l 2 --duplex off -o "$tmp/tree-off.pdf" "$tmp/tree"
  keep tree_off
  measure "$tmp/one_off" "$vekpage" -q -l 2 --duplex off -o "$tmp/one-off.pdf" "$tmp/floor.c"
  keep one_off
done
declare -A best median
for name in start read write default jobs4 jobs1 tree tree_off one_off; do
  best[$name]=$(best_time "$name")
  median[$name]=$(median_time "$name")
done
floor_of() {  # floor_of START READ WRITE
  awk -v s="$1" -v r="$2" -v w="$3" 'BEGIN { f = r + w - s; printf "%.3f", (f > 0.001 ? f : 0.001) }'
}
best[floor]=$(floor_of "${best[start]}" "${best[read]}" "${best[write]}")
median[floor]=$(floor_of "${median[start]}" "${median[read]}" "${median[write]}")
printf '\n%s lines (%s bytes; the PDF %s bytes), %s runs each in turns, %s cores, load average %s\n' \
  "$floor_lines" "$(stat -c %s "$tmp/floor.c")" "$(stat -c %s "$tmp/floor.pdf")" "$floor_runs" \
  "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-48s %8s %8s\n' "" "best s" "median s"
row() { printf '%-48s %8s %8s\n' "$1" "${best[$2]}" "${median[$2]}"; }
row "  start of a program (/bin/true)" start
row "  reading the file (dd to /dev/null)" read
row "  writing the PDF with fsync (dd conv=fsync)" write
row "I/O floor (read + write - start)" floor
row "vekpage (default threads)" default
row "vekpage --jobs 4" jobs4
row "vekpage --jobs 1" jobs1
row "vekpage, 2,000 files of $per_file lines" tree
row "vekpage --duplex off (one-sided)" one_off
row "vekpage --duplex off, the 2,000 files" tree_off
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
to_floor=$(ratio "${best[default]}" "${best[floor]}")
to_jobs4=$(ratio "${best[default]}" "${best[jobs4]}")
tree_ratio=$(ratio "${best[tree]}" "${best[default]}")
echo "default threads: ${to_floor}x the I/O floor (goal: at most 2.5x;" \
  "medians: $(ratio "${median[default]}" "${median[floor]}")x)"
echo "default threads: ${to_jobs4}x the time of --jobs 4 (goal: at most 1, 1.05 with noise)"
echo "2,000 small files: ${tree_ratio}x the same lines in one file (goal: at most 1.5x)"
pages_of() { pdf_pages "$1"; }
one_pages=$(pages_of "$tmp/out.pdf") tree_pages=$(pages_of "$tmp/tree.pdf")
one_off_pages=$(pages_of "$tmp/one-off.pdf") tree_off_pages=$(pages_of "$tmp/tree-off.pdf")
per_page() { awk -v t="$1" -v p="$2" 'BEGIN { printf "%.1f", t * 1e6 / p }'; }
echo "pages: the one file $one_pages, the 2,000 files $tree_pages (two-sided, the backs" \
  "counted); one-sided $one_off_pages and $tree_off_pages"
echo "one-sided: 2,000 small files ${tree_off_ratio:=$(ratio "${best[tree_off]}" "${best[one_off]}")}x" \
  "the one file; a page takes $(per_page "${best[one_off]}" "$one_off_pages") us of the one" \
  "file, $(per_page "${best[tree_off]}" "$tree_off_pages") us of the 2,000 files"
awk -v r="$to_floor" 'BEGIN { exit !(r <= 2.5) }' ||
  { echo "bench: more than 2.5 times the I/O floor" >&2; failed=1; }
awk -v r="$to_jobs4" 'BEGIN { exit !(r <= 1.05) }' ||
  { echo "bench: the default threads are slower than --jobs 4" >&2; failed=1; }
awk -v r="$tree_ratio" 'BEGIN { exit !(r <= 1.5) }' ||
  { echo "bench: small files cost more than 1.5 times one file" >&2; failed=1; }
exit "$failed"

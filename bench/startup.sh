#!/usr/bin/env bash
# The start-up of a short run: vekpage and enscript on the same 10-line C
# file, two columns landscape, run side by side (each in turn, one run after
# the other):
#   vekpage -q -l 2 -o out.pdf FILE
#   vekpage --version                       (loading and nothing else)
#   vekpage -q -l 2 --highlight -o out.pdf FILE  (our own C lexer)
#   enscript -q -2r -f Courier7 -o out.ps FILE
#   enscript -q -2r -f Courier7 -o - FILE | ps2pdf - out.pdf
# Prints the median and the fastest wall time of each and the ratio of the
# medians of vekpage's run and enscript's PostScript run (goal: at most 1.3;
# the bench fails above 3, as the goal is not met at every load yet), and of
# the highlighted run and the plain one (goal: at most 1.1, as a run that
# highlights only languages of ours loads no more than a plain run).
# RUNS=N (default 100) runs of each; LINES_COUNT=N for another file size.
set -euo pipefail
source "$(dirname "$0")/common.sh"
require_tools enscript ps2pdf

lines=${LINES_COUNT:-10}
runs=${RUNS:-100}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make_c_file "$lines" >"$tmp/file.c"
cd "$tmp"

names=("vekpage -o out.pdf" "vekpage --version" "enscript -o out.ps" "enscript | ps2pdf"
  "vekpage --highlight")
run() {
  case $1 in
    0) "$vekpage" -q -l 2 -o "$tmp/vekpage.pdf" "$tmp/file.c" ;;
    1) "$vekpage" --version ;;
    2) enscript -q -2r -f Courier7 -o "$tmp/enscript.ps" "$tmp/file.c" ;;
    3) enscript -q -2r -f Courier7 -o - "$tmp/file.c" | ps2pdf - "$tmp/enscript.pdf" ;;
    4) "$vekpage" -q -l 2 --highlight -o "$tmp/highlight.pdf" "$tmp/file.c" ;;
  esac >/dev/null
}
# The commands take turns, run after run, so that a machine busy with other
# work slows each of them alike; the clock is the shell's own (no process).
for ((k = 0; k < ${#names[@]}; k++)); do run "$k"; done  # warm the caches
for ((r = 0; r < runs; r++)); do
  for ((k = 0; k < ${#names[@]}; k++)); do
    start=$EPOCHREALTIME
    run "$k" || { echo "bench: failed: ${names[k]}" >&2; exit 1; }
    end=$EPOCHREALTIME
    echo "$k ${start/[.,]/} ${end/[.,]/}"
  done
done >"$tmp/times"

[[ $(pdf_pages "$tmp/vekpage.pdf") -ge 1 ]] || { echo "bench: vekpage wrote no page" >&2; exit 1; }

# times: command number, start and end in microseconds, one line a run.
awk -v lines="$lines" -v runs="$runs" -v list="$(IFS=';' && echo "${names[*]}")" '
  { t = ($3 - $2) / 1000; k = $1; n[k]++; wall[k, n[k]] = t }
  function median(k,   i, j, x, m) {
    m = n[k]
    for (i = 1; i <= m; i++) s[i] = wall[k, i]
    for (i = 2; i <= m; i++) { x = s[i]; for (j = i - 1; j >= 1 && s[j] > x; j--) s[j + 1] = s[j]; s[j + 1] = x }
    fastest[k] = s[1]
    return m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
  }
  END {
    split(list, name, ";")
    printf "%s-line C file, layout 2 (two columns, landscape), %s runs of each, in turn\n", lines, runs
    printf "%-22s %10s %10s\n", "", "median ms", "min ms"
    for (k = 0; k < 5; k++) { med[k] = median(k); printf "%-22s %10.1f %10.1f\n", name[k + 1], med[k], fastest[k] }
    ratio = med[0] / med[2]
    printf "vekpage takes %.2fx the time of enscript writing PostScript (goal: at most 1.3x; fails above 3x)\n", ratio
    printf "  (%.1fx on the fastest runs; --version: %.1fx)\n", fastest[0] / fastest[2], med[1] / med[2]
    if (ratio > 1.3) print "  not within the goal of 1.3x in this run"
    highlight = med[4] / med[0]
    printf "vekpage --highlight takes %.2fx the time of the plain run (goal: at most 1.1x)\n", highlight
    failed = 0
    if (highlight > 1.1) { print "bench: the highlighted run starts slower than the plain one" > "/dev/stderr"; failed = 1 }
    if (ratio > 3) { print "bench: above the 3x goal" > "/dev/stderr"; failed = 1 }
    exit failed
  }' "$tmp/times" || exit 1

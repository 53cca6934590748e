#!/usr/bin/env bash
# Guide words and the index against the plain run, side by side in one go,
# two columns landscape, on a tree of 100,000 lines: 100 C files, 50 Python
# files and 50 Pascal units of 500 lines each:
#   vekpage -q -l 2 -o out.pdf TREE                      (plain)
#   vekpage -q -l 2 --guide --index -o out.pdf TREE      (ctags on the files)
#   ctags ... FILE... (7 at a time, 7 files each)         (ctags alone: the floor)
# Goal: --guide --index at most 1.2 times the plain run's wall time. RUNS=N
# (default 3) takes the best of N runs of each, alternating. The machine's
# load is printed beside the figures: the ctags processes want cores of
# their own.
set -euo pipefail
source "$(dirname "$0")/common.sh"
require_tools ctags

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

make_c_file 500 >"$tmp/one.c"
make_python_file 500 >"$tmp/one.py"
make_pascal_file 500 >"$tmp/one.pas"
mkdir -p "$tmp/tree/c" "$tmp/tree/py" "$tmp/tree/pas"
for ((f = 0; f < 100; f++)); do cp "$tmp/one.c" "$tmp/tree/c/file$f.c"; done
for ((f = 0; f < 50; f++)); do cp "$tmp/one.py" "$tmp/tree/py/mod$f.py"; done
for ((f = 0; f < 50; f++)); do cp "$tmp/one.pas" "$tmp/tree/pas/Unit$f.pas"; done
lines=$(cat "$tmp"/tree/*/* | wc -l)

declare -A best
run_one() {  # run_one KIND
  case $1 in
    plain) measure "$tmp/$1" "$vekpage" --no-config -q -l 2 --all-files -o "$tmp/plain.pdf" \
      "$tmp/tree" ;;
    guide) measure "$tmp/$1" "$vekpage" --no-config -q -l 2 --all-files --guide --index \
      -o "$tmp/guide.pdf" "$tmp/tree" ;;
    ctags) measure "$tmp/$1" sh -c 'find "$1" -type f | sort | xargs -P7 -n7 ctags \
      --options=NONE --guess-language-eagerly --fields=NFnkels --output-format=json \
      --sort=no -f - >/dev/null 2>&1' sh "$tmp/tree" ;;
  esac
  if [[ -z ${best[$1]:-} ]] || awk -v a="$wall" -v b="${best[$1]}" 'BEGIN { exit !(a < b) }'; then
    best[$1]=$wall
  fi
  return 0
}
for ((r = 0; r < runs; r++)); do
  for kind in plain guide ctags; do run_one "$kind"; done
done

plain_pages=$(pdfinfo "$tmp/plain.pdf" | awk '/^Pages:/ { print $2 }')
guide_pages=$(pdfinfo "$tmp/guide.pdf" | awk '/^Pages:/ { print $2 }')
p=${best[plain]} g=${best[guide]}
ratio=$(awk -v a="$g" -v b="$p" 'BEGIN { printf "%.2f", a / b }')
printf 'Two columns landscape, %s lines in 200 files, best of %s runs, %s cores, load %s\n' \
  "$lines" "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %8s %8s\n' "" "s" "pages"
printf '%-28s %8s %8s\n' "plain" "$p" "$plain_pages"
printf '%-28s %8s %8s\n' "--guide --index" "$g" "$guide_pages"
printf '%-28s %8s\n' "ctags alone, 7 at a time" "${best[ctags]}"
printf '%-28s %7sx\n' "ratio" "$ratio"
echo "  (goal: --guide --index at most 1.2x the plain run)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }' || {
  echo "bench: --guide --index takes ${ratio}x the plain run (goal: at most 1.2x)" >&2
  exit 1
}

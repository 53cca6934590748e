#!/usr/bin/env bash
# Highlighting against the plain run and against enscript's highlighting, side
# by side in one go, two columns landscape, on
#   a 100,000-line C file,
#   a tree of 2,000 C files of 500 lines (1,000,000 lines),
#   a 100,000-line Pascal file and a 100,000-line Python file:
#   vekpage -q -l 2 -o out.pdf INPUT                (plain)
#   vekpage -q -l 2 --highlight -o out.pdf INPUT    (highlighted)
#   enscript -q -2r -f Courier7 -E -o out.ps FILE...  (the peer, PostScript alone)
# Goals, for each input whose language a lexer of ours serves (vekpage
# --list-languages): --highlight at most 1.5 times the plain run's wall time,
# and at least 10 times faster than enscript -E. RUNS=N (default 3) takes the
# best of N runs of each, alternating.
set -euo pipefail
source "$(dirname "$0")/common.sh"
require_tools enscript

lines=${LINES_COUNT:-100000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# make_c_tree DIR FILES LINES: FILES C files of LINES lines each, 50 to a
# folder, as make_c_file writes them.
make_c_tree() {
  mkdir -p "$1"
  make_c_file "$3" >"$tmp/one.c"
  local f
  for ((f = 0; f < $2; f++)); do
    mkdir -p "$1/dir$((f / 50))"
    cp "$tmp/one.c" "$1/dir$((f / 50))/file$f.c"
  done
}

make_c_file "$lines" >"$tmp/file.c"
make_c_tree "$tmp/tree" 2000 500
make_pascal_file "$lines" >"$tmp/file.pas"
make_python_file "$lines" >"$tmp/file.py"
mapfile -t tree_files < <(find "$tmp/tree" -name '*.c' | sort)

inputs=(c_file c_tree pascal python)
declare -A input=([c_file]="$tmp/file.c" [c_tree]="$tmp/tree" [pascal]="$tmp/file.pas"
  [python]="$tmp/file.py")
declare -A language=([c_file]=c [c_tree]=c [pascal]=pascal [python]=python)
declare -A title=([c_file]="C, one file of $lines lines" [c_tree]="C, 2,000 files of 500 lines"
  [pascal]="Pascal, one file of $lines lines" [python]="Python, one file of $lines lines")

declare -A best
run_one() {  # run_one INPUT KIND
  local in=${input[$1]}
  case $2 in
    plain) measure "$tmp/$1.$2" "$vekpage" -q -l 2 -o "$tmp/$1.plain.pdf" "$in" ;;
    highlight) measure "$tmp/$1.$2" "$vekpage" -q -l 2 --highlight -o "$tmp/$1.h.pdf" "$in" ;;
    enscript)
      if [[ $1 == c_tree ]]; then
        measure "$tmp/$1.$2" enscript -q -2r -f Courier7 -E -o "$tmp/$1.ps" "${tree_files[@]}"
      else
        measure "$tmp/$1.$2" enscript -q -2r -f Courier7 -E -o "$tmp/$1.ps" "$in"
      fi
      ;;
  esac
  local key=$1.$2
  if [[ -z ${best[$key]:-} ]] || awk -v a="$wall" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
    best[$key]=$wall
  fi
  return 0
}
for ((r = 0; r < runs; r++)); do
  for in in "${inputs[@]}"; do
    for kind in plain highlight enscript; do run_one "$in" "$kind"; done
  done
done

# The lexer of each input's language, from --list-languages' table.
lexer_of() {
  "$vekpage" --list-languages | awk -F '  +' -v name="$1" 'NR > 1 {
    n = split($3, a, " "); for (i = 1; i <= n; i++) if (a[i] == name) print $2 }'
}

printf 'Two columns landscape, best of %s runs, %s cores\n' "$runs" "$(nproc)"
printf '%-36s %-16s %8s %8s %8s %10s %10s\n' "" "lexer" "plain s" "--hl s" "enscript" \
  "hl/plain" "enscript/hl"
status=0
for in in "${inputs[@]}"; do
  lexer=$(lexer_of "${language[$in]}")
  p=${best[$in.plain]} h=${best[$in.highlight]} e=${best[$in.enscript]}
  slower=$(awk -v a="$h" -v b="$p" 'BEGIN { printf "%.2f", a / b }')
  faster=$(awk -v a="$e" -v b="$h" 'BEGIN { printf "%.1f", a / b }')
  printf '%-36s %-16s %8s %8s %8s %9sx %9sx\n' "${title[$in]}" "$lexer" "$p" "$h" "$e" \
    "$slower" "$faster"
  [[ $lexer == vekpage ]] || continue
  awk -v r="$slower" 'BEGIN { exit !(r <= 1.5) }' || {
    echo "bench: ${title[$in]}: --highlight takes ${slower}x the plain run (goal: at most 1.5x)" >&2
    status=1
  }
  awk -v r="$faster" 'BEGIN { exit !(r >= 10) }' || {
    echo "bench: ${title[$in]}: --highlight is ${faster}x faster than enscript -E (goal: 10x)" >&2
    status=1
  }
done
echo "  (goals for the languages of our own lexers: hl/plain at most 1.5x, enscript/hl at least 10x)"
exit $status

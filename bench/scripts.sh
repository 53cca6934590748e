#!/usr/bin/env bash
# Files of other scripts into a PDF (layout 2), side by side with a plain
# ASCII file of as many lines: a CJK file, an Arabic file (reordered and
# shaped) and a mixed one (Hebrew, Devanagari, emoji sequences and ASCII).
# Wall time of each, best of RUNS (default 3), and its ratio to the ASCII
# file's. LINES=N (default 200000) sets the size. VEKPAGE_OTHER=PATH runs a
# second build on the same files after the first, for a before-and-after.
set -euo pipefail
source "$(dirname "$0")/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lines=${LINES:-200000}

# repeat_lines N LINE...: the LINEs over and over, N lines in all.
repeat_lines() {
  local n=$1
  shift
  awk -v n="$n" 'BEGIN { for (k = 1; k < ARGC; ++k) l[k - 1] = ARGV[k]; c = ARGC - 1;
    for (i = 0; i < n; ++i) print l[i % c]; exit }' "$@"
}

make_c_file "$lines" >"$tmp/ascii.c"
repeat_lines "$lines" '/* 日本語のコメント: 行ごとに */ int 値 = 1;' \
  '    // 中文注释, 한국어 주석 と かな' 'static const char *名前 = "東京";' >"$tmp/cjk.c"
repeat_lines "$lines" '// مرحبا بالعالم: هذا تعليق' 'x = "السلام عليكم"; // نص' \
  '    return 0; // عربي' >"$tmp/arabic.c"
repeat_lines "$lines" '// שלום עולם (בדיקה) 12' '    int x = 1; // नमस्ते हिन्दी' \
  'ok = "👍🏽 👨‍👩‍👧 🇩🇪"; /* emoji */' '    sum += p[k];  /* plain */' >"$tmp/mixed.c"

declare -A ratio
run_all() {
  local program=$1 label=$2 base=""
  printf '%-10s %-8s %10s %10s %8s\n' build file bytes "wall s" ratio
  for name in ascii cjk arabic mixed; do
    best_of "$runs" "$tmp/run" "$program" -q -l 2 -o "$tmp/$name.pdf" "$tmp/$name.c"
    [[ -n $base ]] || base=$wall
    ratio[$name]=$(awk -v a="$wall" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
    printf '%-10s %-8s %10s %10s %8s\n' "$label" "$name" "$(stat -c %s "$tmp/$name.c")" \
      "$wall" "${ratio[$name]}"
  done
}

printf '%s lines a file, best of %s, %s cores, load average %s\n' "$lines" "$runs" "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
run_all "$vekpage" this
# Goal, reported: the CJK file (its lines change between the listing face
# and a CJK face several times each) at most 1.5 times the ASCII one.
echo "CJK: ${ratio[cjk]}x the ASCII file of as many lines (goal: at most 1.5x)"
if [[ -n ${VEKPAGE_OTHER:-} ]]; then
  run_all "$VEKPAGE_OTHER" other
fi

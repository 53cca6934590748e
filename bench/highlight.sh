#!/usr/bin/env bash
# Highlighting against the highlighting library's own command on the same
# 100,000-line C file, side by side in one go:
#   vekpage -l 2 -o out.pdf FILE                      (plain, two passes)
#   vekpage -l 2 --highlight -o out.pdf FILE          (two passes)
#   vekpage -l 2 --highlight --duplex auto -o ...     (one pass)
#   source-highlight -s c -f esc -i FILE -o out.esc   (the library's command)
# Goals: the two-pass run within 1.5 times the library's command, the
# one-pass run no slower than it. RUNS=N (default 3) takes the best of N runs
# of each, alternating.
set -euo pipefail
source "$(dirname "$0")/common.sh"
require_tools source-highlight

lines=${LINES_COUNT:-100000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make_c_file "$lines" >"$tmp/file.c"

names=(plain two_pass one_pass library)
declare -A best peak
run_one() {
  case $1 in
    plain) measure "$tmp/$1" "$vekpage" -q -l 2 -o "$tmp/plain.pdf" "$tmp/file.c" ;;
    two_pass) measure "$tmp/$1" "$vekpage" -q -l 2 --highlight -o "$tmp/two.pdf" "$tmp/file.c" ;;
    one_pass)
      measure "$tmp/$1" "$vekpage" -q -l 2 --highlight --duplex auto -o "$tmp/one.pdf" \
        "$tmp/file.c"
      ;;
    library) measure "$tmp/$1" source-highlight -s c -f esc -i "$tmp/file.c" -o "$tmp/out.esc" ;;
  esac
  if [[ -z ${best[$1]:-} ]] || awk -v a="$wall" -v b="${best[$1]}" 'BEGIN { exit !(a < b) }'; then
    best[$1]=$wall
  fi
  ((rss_kb > ${peak[$1]:-0})) && peak[$1]=$rss_kb
  return 0
}
for ((r = 0; r < runs; r++)); do
  for name in "${names[@]}"; do run_one "$name"; done
done

printf '%s lines, %s bytes of C, layout 2, best of %s, %s cores\n' \
  "$lines" "$(stat -c %s "$tmp/file.c")" "$runs" "$(nproc)"
printf '%-44s %8s %8s %10s\n' "" "wall s" "ratio" "peak MB"
label() {
  case $1 in
    plain) echo "vekpage (plain, two passes)" ;;
    two_pass) echo "vekpage --highlight (two passes)" ;;
    one_pass) echo "vekpage --highlight --duplex auto (one pass)" ;;
    library) echo "source-highlight -s c -f esc" ;;
  esac
}
for name in "${names[@]}"; do
  printf '%-44s %8s %8s %10s\n' "$(label "$name")" "${best[$name]}" \
    "$(awk -v a="${best[$name]}" -v b="${best[library]}" 'BEGIN { printf "%.2f", a / b }')" \
    "$(mb "${peak[$name]}")"
done
echo "  (ratio: wall time over the library's command)"

status=0
two=$(awk -v a="${best[two_pass]}" -v b="${best[library]}" 'BEGIN { printf "%.2f", a / b }')
one=$(awk -v a="${best[one_pass]}" -v b="${best[library]}" 'BEGIN { printf "%.2f", a / b }')
awk -v r="$two" 'BEGIN { exit !(r <= 1.5) }' ||
  { echo "bench: two-pass --highlight is ${two}x the library's command (goal: 1.5x)" >&2; status=1; }
awk -v r="$one" 'BEGIN { exit !(r <= 1.0) }' ||
  { echo "bench: one-pass --highlight is ${one}x the library's command (goal: 1.0x)" >&2; status=1; }
exit $status

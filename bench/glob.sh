#!/usr/bin/env bash
# Globs of many "**" on a deep path: one 10-line C file 60 folders deep,
# printed as a folder run side by side without an exclude and with excludes
# of 1, 4 and 8 "**" that do not match it (a miss tries every way to split
# the path):
#   vekpage -q -o out.pdf FOLDER
#   vekpage -q --exclude '**/**/**/**/**/**/**/**/b' -o out.pdf FOLDER
# Prints the median wall time of each and what the glob adds to the plain
# run (goal: a few milliseconds at most, however many "**").
# RUNS=N (default 20) runs of each; DEPTH=N for another depth.
set -euo pipefail
source "$(dirname "$0")/common.sh"

depth=${DEPTH:-60}
runs=${RUNS:-20}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
folder=$tmp/tree
path=$folder
for ((i = 0; i < depth; i++)); do path=$path/d$i; done
mkdir -p "$path"
make_c_file 10 >"$path/x.c"

globs() {
  local count=$1 glob="" i
  for ((i = 0; i < count; i++)); do glob+="**/"; done
  echo "${glob}b"
}
counts=(0 1 4 8)
run() {
  local count=${counts[$1]}
  if ((count == 0)); then
    "$vekpage" -q -o "$tmp/out.pdf" "$folder"
  else
    "$vekpage" -q --exclude "$(globs "$count")" -o "$tmp/out.pdf" "$folder"
  fi >/dev/null
}
for ((k = 0; k < ${#counts[@]}; k++)); do run "$k"; done  # warm the caches
for ((r = 0; r < runs; r++)); do
  for ((k = 0; k < ${#counts[@]}; k++)); do
    start=$EPOCHREALTIME
    run "$k" || { echo "bench: failed with $(globs "${counts[k]}")" >&2; exit 1; }
    end=$EPOCHREALTIME
    echo "$k ${start/[.,]/} ${end/[.,]/}"
  done
done >"$tmp/times"

[[ $(pdf_pages "$tmp/out.pdf") -ge 1 ]] || { echo "bench: the file was not printed" >&2; exit 1; }

awk -v depth="$depth" -v runs="$runs" -v list="${counts[*]}" '
  { t = ($3 - $2) / 1000; k = $1; n[k]++; wall[k, n[k]] = t }
  function median(k,   i, j, x, m) {
    m = n[k]
    for (i = 1; i <= m; i++) s[i] = wall[k, i]
    for (i = 2; i <= m; i++) { x = s[i]; for (j = i - 1; j >= 1 && s[j] > x; j--) s[j + 1] = s[j]; s[j + 1] = x }
    return m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
  }
  END {
    split(list, count, " ")
    printf "one file %s folders deep, a folder run, %s runs of each, in turn\n", depth, runs
    printf "%-34s %10s %12s\n", "", "median ms", "glob adds ms"
    base = median(0)
    for (k = 0; k < 4; k++) {
      med = median(k)
      label = count[k + 1] == 0 ? "no exclude" : "--exclude with " count[k + 1] " \"**\", no match"
      printf "%-34s %10.1f %12.1f\n", label, med, med - base
    }
  }' "$tmp/times"

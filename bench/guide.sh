#!/usr/bin/env bash
# Guide words and the index against the plain run, side by side in one go,
# two columns landscape, on a tree of 100,000 lines: 100 C files, 50 Python
# files and 50 Pascal units of 500 lines each:
#   vekpage -q -l 2 -o out.pdf TREE                      (plain)
#   vekpage -q -l 2 --index -o out.pdf TREE              (the index's pages)
#   vekpage -q -l 2 --guide -o out.pdf TREE              (guide words)
#   vekpage -q -l 2 --guide --index -o out.pdf TREE      (both)
#   ctags as the run has it: 7 filters side by side, each given every 7th
#   file on its standard input, its scratch files in /dev/shm (ctags alone)
# Goal: --guide --index at most 1.2 times the plain run's wall time. The
# index adds pages of its own (about 8 % more): --index alone shows what
# they cost beside ctags' work. RUNS=N (default 3) takes the best of N runs
# of each, alternating. Wall time and CPU time (perf's task-clock where
# perf can count, else user and system time; children included: ctags'
# own) are both printed, with the machine's load: the
# ctags processes want cores of their own, so a busy machine slows the
# guided runs more than the plain one, and CPU time says what the work
# costs whatever the load.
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
# ctags alone keeps its scratch files where the run's ctags does.
scratch=/tmp
[[ -n ${TMPDIR:-} ]] && scratch=$TMPDIR
[[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
find "$tmp/tree" -type f | sort | awk -v dir="$tmp" '{ print > (dir "/list" (NR - 1) % 7) }'

kinds=(plain index guide both ctags)
common=(--no-config -q -l 2 --all-files)
command_of() {  # command_of KIND: sets cmd to the command of KIND
  case $1 in
    plain) cmd=("$vekpage" "${common[@]}" -o "$tmp/plain.pdf" "$tmp/tree") ;;
    index) cmd=("$vekpage" "${common[@]}" --index -o "$tmp/index.pdf" "$tmp/tree") ;;
    guide) cmd=("$vekpage" "${common[@]}" --guide -o "$tmp/guide.pdf" "$tmp/tree") ;;
    both) cmd=("$vekpage" "${common[@]}" --guide --index -o "$tmp/both.pdf" "$tmp/tree") ;;
    ctags) cmd=(env TMPDIR="$scratch" sh -c 'for list in "$1"/list*; do
        ctags --options=NONE --guess-language-eagerly --map-Pascal=+.dpr \
          --fields=NFnkels --output-format=json --sort=no --filter \
          --filter-terminator="$(printf "\036end\n")" <"$list" >/dev/null 2>&1 &
      done; wait' sh "$tmp") ;;
  esac
}
# CPU time: perf's task-clock (milliseconds, children included) where perf
# can count, else user and system time from time -v (10 ms steps).
perf_ok=0
if command -v perf >/dev/null && perf stat -x, -e task-clock -o /dev/null true 2>/dev/null; then
  perf_ok=1
fi
declare -A best best_cpu
run_one() {  # run_one KIND
  local cmd
  command_of "$1"
  # The wall time of a run of its own: perf's start-up would add to it.
  measure "$tmp/$1" "${cmd[@]}"
  if ((perf_ok)); then
    local run_wall=$wall
    measure "$tmp/$1.cpu" perf stat -x, -e task-clock -o "$tmp/$1.perf" -- "${cmd[@]}"
    cpu=$(awk -F, '/task-clock/ { printf "%.3f", $1 / 1000 }' "$tmp/$1.perf")
    wall=$run_wall
  fi
  if [[ -z ${best[$1]:-} ]] || awk -v a="$wall" -v b="${best[$1]}" 'BEGIN { exit !(a < b) }'; then
    best[$1]=$wall
  fi
  if [[ -z ${best_cpu[$1]:-} ]] || awk -v a="$cpu" -v b="${best_cpu[$1]}" 'BEGIN { exit !(a < b) }'; then
    best_cpu[$1]=$cpu
  fi
  return 0
}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 0; r < runs; r++)); do
  for kind in "${kinds[@]}"; do run_one "$kind"; done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'Two columns landscape, %s lines in 200 files, best of %s runs, %s cores,\n' \
  "$lines" "$runs" "$(nproc)"
printf 'load %s before, %s after\n' "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %7s %7s %7s %7s %6s\n' "" "wall s" "x plain" "cpu s" "x plain" "pages"
row() {  # row LABEL KIND
  local pages=""
  [[ $2 != ctags ]] && pages=$(pdf_pages "$tmp/$2.pdf")
  printf '%-28s %7s %7s %7s %7s %6s\n' "$1" "${best[$2]}" "$(ratio "${best[$2]}" "${best[plain]}")" \
    "${best_cpu[$2]}" "$(ratio "${best_cpu[$2]}" "${best_cpu[plain]}")" "$pages"
}
row "plain" plain
row "--index" index
row "--guide" guide
row "--guide --index" both
row "ctags alone, 7 filters" ctags
r=$(ratio "${best[both]}" "${best[plain]}")
echo "  (goal: --guide --index at most 1.2x the plain run's wall time)"
awk -v r="$r" 'BEGIN { exit !(r <= 1.2) }' || {
  echo "bench: --guide --index takes ${r}x the plain run (goal: at most 1.2x)" >&2
  exit 1
}

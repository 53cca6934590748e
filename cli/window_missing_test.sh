#!/usr/bin/env bash
# Without its window program, `vekpage` says which file it could not run:
# usage
#   window_missing_test.sh VEKPAGE WINDOW_PROGRAM_FROM_PREFIX
set -uo pipefail
dir=$(mktemp -d) && dir=$(realpath "$dir") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin" && cp "$1" "$dir/bin/vekpage" || exit 1
want="vekpage: cannot open the window: cannot run $dir/$2: No such file or directory"
for args in "" "--window a.c"; do
  out=$("$dir/bin/vekpage" $args 2>&1); rc=$?
  [[ $rc -eq 1 && $out == "$want" ]] || { echo "[$args] rc=$rc: $out"; exit 1; }
done
exit 0

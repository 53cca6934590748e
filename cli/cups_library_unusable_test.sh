#!/usr/bin/env bash
# With a libcups on the library path that is not one: usage
#   cups_library_unusable_test.sh VEKPAGE NOT_CUPS_DIR
# a run into a PDF file still works (it never loads the library), and a run
# to a queue names what is wrong with it.
set -uo pipefail
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
printf 'int x;\n' >"$dir/a.c"
export LD_LIBRARY_PATH=$2 VEKPAGE_OPTIONS_FILE=/dev/null
out=$("$1" -q -o "$dir/a.pdf" "$dir/a.c" 2>&1) || { echo "PDF run: $out"; exit 1; }
[[ -s $dir/a.pdf ]] || { echo "no PDF"; exit 1; }
want="vekpage: Cannot load the CUPS library: libcups.so.2 has no cupsAddOption"
out=$("$1" -q -P vekpage-no-such-queue "$dir/a.c" 2>&1); rc=$?
[[ $rc -eq 1 && $out == "$want" ]] || { echo "queue run: rc=$rc: $out"; exit 1; }
exit 0

#!/usr/bin/env bash
# The program starts without a library it loads only when it needs it: usage
#   no_library_test.sh PROGRAM PATTERN [needed]
# Fails when a library whose name matches the extended regular expression
# PATTERN (any letter case) is among those ldd lists for PROGRAM; with
# "needed", also when one is in its dynamic section (what the program itself
# asks for, apart from what those libraries bring).
set -uo pipefail
program=$1 pattern=$2 mode=${3:-}
if [[ $mode == needed ]]; then
  needed=$(readelf -d "$program" | grep '(NEEDED)') || { echo "readelf failed"; exit 1; }
  [[ $needed == *libc.so* ]] || { echo "no libc in: $needed"; exit 1; }
  if grep -Ei "$pattern" <<<"$needed"; then exit 1; fi
fi
libs=$(ldd "$program") || { echo "ldd failed"; exit 1; }
[[ $libs == *libc.so* ]] || { echo "no libc in: $libs"; exit 1; }
if grep -Ei "$pattern" <<<"$libs"; then exit 1; fi
exit 0

#!/usr/bin/env bash
# HarfBuzz is loaded only by a run that needs it: usage
#   harfbuzz_lazy_test.sh PROGRAM
# A run of plain ASCII into a PDF (the listing face has TrueType outlines,
# which our own subsetter embeds) must not load libharfbuzz; a run with a
# line of Arabic, which is shaped, must load it and still write its PDF.
set -uo pipefail
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VEKPAGE_OPTIONS_FILE=/dev/null XDG_CACHE_HOME=$tmp/cache
printf 'int main(void) {\n  return 0;  /* plain */\n}\n' >"$tmp/plain.c"
printf 'int x;  /* \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 */\n' >"$tmp/arabic.c"
for run in 1 2; do  # the second run with the font cache written by the first
  LD_DEBUG=files "$program" -q -o "$tmp/plain.pdf" "$tmp/plain.c" 2>"$tmp/plain.log" ||
    { echo "the plain run failed"; cat "$tmp/plain.log"; exit 1; }
  [[ -s $tmp/plain.pdf ]] || { echo "the plain run wrote no PDF"; exit 1; }
  grep -q 'file=libc.so' "$tmp/plain.log" || { echo "LD_DEBUG lists no libraries"; exit 1; }
  if grep -E 'file=libharfbuzz' "$tmp/plain.log"; then
    echo "run $run of plain ASCII loaded HarfBuzz"
    exit 1
  fi
done
LD_DEBUG=files "$program" -q -o "$tmp/arabic.pdf" "$tmp/arabic.c" 2>"$tmp/arabic.log" ||
  { echo "the Arabic run failed"; cat "$tmp/arabic.log"; exit 1; }
[[ -s $tmp/arabic.pdf ]] || { echo "the Arabic run wrote no PDF"; exit 1; }
grep -q 'file=libharfbuzz.so.0' "$tmp/arabic.log" ||
  { echo "the Arabic run did not load HarfBuzz to shape its line"; exit 1; }
exit 0

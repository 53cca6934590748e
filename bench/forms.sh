#!/usr/bin/env bash
# A Delphi project of UNITS units (default 3,000) with a form beside each,
# as real projects hold them: even units a form stored as text, odd ones a
# binary form, every third form's extension in capitals (.DFM), the rest
# .dfm. Prints the whole folder with --toc into a PDF and checks it: qpdf
# --check passes and pdftotext finds every unit and every form's caption
# (converted forms by their text, never their bytes). Then four runs start
# at once on the same project, as a make -j or four terminals would: all
# four succeed and each leaves no scratch folder behind. Prints the wall
# time and peak memory of the single run and of the four.
set -euo pipefail
source "$(dirname "$0")/common.sh"
require_tools qpdf pdftotext

units=${UNITS:-3000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
project=$tmp/project
mkdir -p "$project" "$tmp/scratch"
chmod 700 "$tmp/scratch"

# short TEXT: a length byte and the text (under 256 bytes), as the form
# stream stores a short string.
short() { printf "\\x$(printf %02x "${#1}")%s" "$1"; }

# binary_form CLASS OBJECT CAPTION: the form resource of one object with a
# Caption and a Width (320), on stdout.
binary_form() {
  # "TPF0", the object's two names, Caption (a short string value), Width
  # (a 16-bit integer value), the ends of the properties and of the children.
  local size=$((4 + 1 + ${#1} + 1 + ${#2} + 8 + 1 + 1 + ${#3} + 6 + 3 + 2))
  # The 16-bit resource header of type 10 named TFORM1, flags 0x1030, then
  # the data's size, little-endian.
  printf '\xff\x0a\x00TFORM1\x00\x30\x10'
  printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $(((size >> 8) & 255)))\\x00\\x00"
  printf 'TPF0'
  short "$1"
  short "$2"
  short Caption
  printf '\x06'
  short "$3"
  short Width
  printf '\x03\x40\x01\x00\x00'
}

LC_ALL=C
for ((i = 0; i < units; i++)); do
  printf -v n '%04d' "$i"
  printf 'unit Unit%s;\n\ninterface\n\nimplementation\n\n{$R *.dfm}\n\nend.\n' "$n" \
    >"$project/Unit$n.pas"
  ext=dfm
  ((i % 3 == 0)) && ext=DFM
  if ((i % 2 == 0)); then
    printf "object Form%s: TForm%s\r\n  Caption = 'Form %s'\r\nend\r\n" "$n" "$n" "$n" \
      >"$project/Unit$n.$ext"
  else
    binary_form "TForm$n" "Form$n" "Form $n" >"$project/Unit$n.$ext"
  fi
done

export TMPDIR=$tmp/scratch
unset XDG_RUNTIME_DIR
private=$TMPDIR/vekpage-$(id -u)

measure "$tmp/whole" "$vekpage" -q --toc -o "$tmp/whole.pdf" "$project"
whole_wall=$wall whole_rss=$rss_kb
qpdf --check "$tmp/whole.pdf" >/dev/null
pdftotext "$tmp/whole.pdf" "$tmp/whole.txt"
missing=0
for ((i = 0; i < units; i++)); do
  printf -v n '%04d' "$i"
  grep -qF "unit Unit$n;" "$tmp/whole.txt" || { echo "bench: Unit$n.pas not printed" >&2; missing=1; }
  grep -qF "Caption = 'Form $n'" "$tmp/whole.txt" ||
    { echo "bench: the form of Unit$n not printed" >&2; missing=1; }
done
grep -qF TPF0 "$tmp/whole.txt" && { echo "bench: a binary form printed raw" >&2; missing=1; }
((missing == 0)) || exit 1

start=$(date +%s.%N)
pids=()
for k in 1 2 3 4; do
  "$vekpage" -q --toc -o "$tmp/run$k.pdf" "$project" 2>"$tmp/run$k.err" &
  pids+=($!)
done
failed=0
for k in 1 2 3 4; do
  if ! wait "${pids[k - 1]}"; then
    echo "bench: run $k of 4 failed: $(cat "$tmp/run$k.err")" >&2
    failed=1
  fi
done
end=$(date +%s.%N)
((failed == 0)) || exit 1
for k in 1 2 3 4; do qpdf --check "$tmp/run$k.pdf" >/dev/null; done
if compgen -G "$private/run-*" >/dev/null; then
  echo "bench: a scratch folder was left: $(ls "$private")" >&2
  exit 1
fi

printf '%s units, %s forms (text and binary): %s pages\n' "$units" "$units" \
  "$(pdf_pages "$tmp/whole.pdf")"
printf 'one run:     %8s s %8s MB peak\n' "$whole_wall" "$(mb "$whole_rss")"
printf 'four at once: %7s s (all four succeeded, no scratch folder left)\n' \
  "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')"

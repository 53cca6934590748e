#!/usr/bin/env bash
# The program finds the highlighting module under its own prefix: usage
#   highlight_module_test.sh VEKPAGE LEXER_MODULE NOT_A_MODULE PDFFONTS
# A copy of VEKPAGE in PREFIX/bin highlights with
# PREFIX/lib/vekpage/vekpage-lexer.so, and without a usable module there a
# run that highlights a language of the module's (or lists the languages)
# names the file and the reason, while a plain run works and so does one
# that highlights only languages of ours.
set -uo pipefail
dir=$(mktemp -d) && dir=$(realpath "$dir") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin" "$dir/lib/vekpage" && cp "$1" "$dir/bin/vekpage" || exit 1
printf 'int main(void) { return 0; } /* done */
' >"$dir/a.c"
printf 'local x = 1 -- done
' >"$dir/a.lua"
printf '<p class="x">t</p><script>var y = 2;</script>\n' >"$dir/a.html"
export VEKPAGE_OPTIONS_FILE=/dev/null
module=$dir/lib/vekpage/vekpage-lexer.so pdffonts=$4
fails() {  # fails REASON: every run that needs the module says why
  local want="vekpage: Cannot load the highlighting module $module: $1" out rc
  out=$("$dir/bin/vekpage" --list-languages 2>&1); rc=$?
  [[ $rc -eq 1 && $out == "$want" ]] || { echo "list: rc=$rc: $out"; exit 1; }
  out=$("$dir/bin/vekpage" -q --highlight -o "$dir/h.pdf" "$dir/a.lua" 2>&1); rc=$?
  want+=$'\n'"vekpage: while printing $dir/a.lua"
  [[ $rc -eq 1 && $out == "$want" ]] || { echo "highlight: rc=$rc: $out"; exit 1; }
  [[ ! -e $dir/h.pdf ]] || { echo "a PDF of the failed run"; exit 1; }
  out=$("$dir/bin/vekpage" -q -o "$dir/plain.pdf" "$dir/a.c" 2>&1) || {
    echo "plain run: $out"; exit 1; }
  [[ -s $dir/plain.pdf ]] || { echo "no plain PDF"; exit 1; }
  rm -f "$dir/plain.pdf"
  out=$("$dir/bin/vekpage" -q --highlight -o "$dir/c.pdf" "$dir/a.c" 2>&1) || {
    echo "C without the module: $out"; exit 1; }
  fonts=$("$pdffonts" "$dir/c.pdf") || exit 1
  [[ $fonts == *LiberationMono-Bold* ]] || { echo "C not highlighted: $fonts"; exit 1; }
  rm -f "$dir/c.pdf"
  out=$("$dir/bin/vekpage" -q --highlight -o "$dir/h.pdf" "$dir/a.html" 2>&1) || {
    echo "HTML without the module: $out"; exit 1; }
  fonts=$("$pdffonts" "$dir/h.pdf") || exit 1
  [[ $fonts == *LiberationMono-Bold* ]] || { echo "HTML not highlighted: $fonts"; exit 1; }
  rm -f "$dir/h.pdf"
}
fails "cannot open shared object file: No such file or directory"
cp "$3" "$module" && fails "undefined symbol: vekpage_lexer_module_2"
cp "$2" "$module" || exit 1
out=$("$dir/bin/vekpage" -q --highlight -o "$dir/h.pdf" "$dir/a.lua" 2>&1) || {
  echo "highlight run: $out"; exit 1; }
fonts=$("$4" "$dir/h.pdf") || exit 1
[[ $fonts == *LiberationMono-Bold* && $fonts == *LiberationMono-Italic* ]] || {
  echo "not highlighted: $fonts"; exit 1; }
grep -q '^Lua  .*source-highlight  *lua  ' <("$dir/bin/vekpage" --list-languages) || {
  echo "no language Lua"; exit 1; }
grep -q '^HTML  .*vekpage  *html htm  ' <("$dir/bin/vekpage" --list-languages) || {
  echo "HTML is not ours"; exit 1; }
exit 0

#!/usr/bin/env bash
# Every option that `vekpage --help` lists is in the man page and in each
# shell completion, and the man page renders: usage
#   options_documented_test.sh VEKPAGE MAN_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION
set -uo pipefail
vekpage=$1 man_page=$2 bash_file=$3 zsh_file=$4 fish_file=$5
help=$("$vekpage" --help) || { echo "vekpage --help failed"; exit 1; }
# "  -l, --layout 1|2|3   ..." or "      --paper a4|letter   ...": short and long name.
options=$(sed -nE 's/^  (-([A-Za-z]), |    )--([a-z][a-z-]*).*/\2:\3/p' <<<"$help")
count=$(wc -l <<<"$options")
((count >= 20)) || { echo "only $count options found in --help"; exit 1; }

rendered=$(man -l "$man_page" 2>&1) || { echo "man -l failed: $rendered"; exit 1; }
[[ $rendered == *NAME*"vekpage - "*SYNOPSIS*OPTIONS*"EXIT STATUS"* ]] ||
  { echo "the man page lacks its sections"; exit 1; }

# The page's source without its font changes (\fB--layout\fR).
scratch=$(mktemp) || exit 1
trap 'rm -f "$scratch"' EXIT
sed 's/\\f[BIRP]//g' "$man_page" >"$scratch"

failed=0
has() {  # has FILE WHAT TEXT: TEXT stands alone in FILE
  grep -qE -- "(^|[^A-Za-z0-9-])$3([^A-Za-z0-9-]|$)" "$1" ||
    { echo "$2: ${1/#$scratch/$man_page} lacks $3"; failed=1; }
}
while IFS=: read -r short long; do
  for file in "$scratch" "$bash_file" "$zsh_file"; do
    has "$file" "--$long" "--$long"
    [[ -n $short ]] && has "$file" "-$short" "-$short"
  done
  has "$fish_file" "--$long" "-l $long"
  [[ -n $short ]] && has "$fish_file" "-$short" "-s $short"
done <<<"$options"
exit $failed

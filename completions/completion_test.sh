#!/usr/bin/env bash
# The shell completions offer what vekpage takes: usage
#   completion_test.sh COMPLETIONS_DIR
# Runs bash's, fish's and zsh's completion of a few command lines with
# stand-ins for lpstat and vekpage --list-languages.
set -uo pipefail
dir=$1
fake=$(mktemp -d) || exit 1
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\n[ "$1" = -e ] && printf "office\\nlab\\n"\n' >"$fake/lpstat"
cat >"$fake/vekpage" <<'EOF'
#!/bin/sh
[ "$1" = --list-languages ] && cat <<'TABLE'
LANGUAGE       LEXER    --highlight=LANG  FILES
C              vekpage  c                 *.c
C++            vekpage  cpp cc            *.cc *.cpp
Pascal/Delphi  vekpage  pascal            *.pas
TABLE
EOF
printf '#!/bin/sh\n[ "$1" = for-each-ref ] && printf "main\\nv1.0\\n"\n' >"$fake/git"
chmod +x "$fake/lpstat" "$fake/vekpage" "$fake/git"
mkdir "$fake/files" && touch "$fake/files/main.c" "$fake/files/make.pas"
export PATH="$fake:$PATH"
failed=0

# bash: COMP_WORDS as bash splits the line (at blanks and at "=").
bash_expect() {
  local want=$1
  shift
  local got
  got=$(cd "$fake/files" && bash -c '
    source "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vekpage
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' "$dir/vekpage.bash" "$@")
  if [[ $got != "$want" ]]; then
    echo "bash [$*]: got [$got], want [$want]"
    failed=1
  fi
}
bash_expect "--duplex " vekpage --dup
bash_expect "--layout --line-numbers --list-languages " vekpage --l
bash_expect "--header-case --help --highlight= " vekpage --h
bash_expect "auto manual off " vekpage --duplex ""
bash_expect "auto " vekpage --duplex = a
bash_expect "1 2 3 " vekpage -l ""
bash_expect "HEAD main v1.0 " vekpage --changes = ""
bash_expect "main " vekpage --changes = m
bash_expect "HEAD main v1.0 " vekpage --changed = ""
bash_expect "--changed= --changes= " vekpage --chan
bash_expect "lab office " vekpage a.c -P ""
bash_expect "office " vekpage --printer = o
bash_expect "c cc cpp pascal " vekpage --highlight = ""
bash_expect "main.c make.pas " vekpage --highlight m
bash_expect "a4 letter " vekpage --paper ""
bash_expect "keep lower " vekpage --header-case ""
bash_expect "lower " vekpage --header-case = l
bash_expect "end show " vekpage --ctrl-z ""
bash_expect "show " vekpage --ctrl-z = s
bash_expect "main.c make.pas " vekpage -o x.pdf m

# fish: its own completer on the whole line.
fish_expect() {
  local line=$1 want=$2 got
  got=$(cd "$fake/files" && fish -N -c "source '$dir/vekpage.fish'; complete -C '$line'" |
    cut -f1 | sort | tr '\n' ' ')
  if [[ $got != "$want" ]]; then
    echo "fish [$line]: got [$got], want [$want]"
    failed=1
  fi
}
fish_expect "vekpage --dup" "--duplex "
fish_expect "vekpage --duplex " "auto manual off "
fish_expect "vekpage -P " "lab office "
fish_expect "vekpage --highlight=" "--highlight=c --highlight=cc --highlight=cpp --highlight=pascal "
fish_expect "vekpage --highlight m" "main.c make.pas "
fish_expect "vekpage --paper " "a4 letter "
fish_expect "vekpage --header-case " "keep lower "

# zsh: a real shell on a pseudo-terminal; every word must be shown.
zsh_expect() {
  local line=$1 shown word
  shift
  shown=$(cd "$fake/files" && zsh -f "$dir/zsh_complete.zsh" "$dir" "$line" |
    sed -E 's/\x1b\[[0-9;?]*[A-Za-z]//g')
  for word in "$@"; do
    if ! grep -qF -- "$word" <<<"$shown"; then
      echo "zsh [$line]: $word not shown in: $shown"
      failed=1
    fi
  done
}
zsh -n "$dir/_vekpage" || { echo "zsh: _vekpage does not parse"; failed=1; }
zsh_expect "vekpage --dup" "vekpage --duplex="
zsh_expect "vekpage --duplex " auto manual off
zsh_expect "vekpage -l " "1  2  3"
zsh_expect "vekpage -P " lab office
zsh_expect "vekpage --highlight=" cpp cc pascal
zsh_expect "vekpage --paper " a4 letter
zsh_expect "vekpage --header-case " keep lower
zsh_expect "vekpage a.c ma" main.c make.pas
exit $failed

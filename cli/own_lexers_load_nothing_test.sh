#!/usr/bin/env bash
# A run that highlights only languages of our own lexers loads no library
# beyond a plain run's: usage
#   own_lexers_load_nothing_test.sh VEKPAGE PDFFONTS
# VEKPAGE has its highlighting module in place (the build tree keeps the
# installed layout). The dynamic loader's own account (LD_DEBUG=files) of a
# highlighted run of C, of Pascal and of files of every other language of
# ours in one run must name no library that a plain run does not load, and
# neither the module nor source-highlight, Boost.Regex and ICU; so neither
# the shared C++ runtime where the program links its own (a sanitizer build
# links the shared one). A run that highlights Lua must name every one of
# them, which shows that the account lists what a run loads by dlopen too.
set -uo pipefail
program=$1 pdffonts=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VEKPAGE_OPTIONS_FILE=/dev/null XDG_CACHE_HOME=$tmp/cache
modules=('vekpage-lexer\.so' 'libsource-highlight' 'libboost_regex' 'libicuuc'
  'libstdc\+\+\.so')

cd "$tmp" || exit 1
printf 'int main(void) {\n  return 0;  /* plain */\n}\n' >a.c
printf 'program P;\n{ a comment }\nbegin\n  WriteLn('"'"'C:\\'"'"');\nend.\n' >a.pas
printf '// c++\ntemplate <class T> struct V { int n = 0; };\n' >a.cpp
printf 'def f(x):\n    """Doc."""\n    return x  # back\n' >a.py
printf '#!/bin/sh\n# shell\necho "$HOME" <<EOF\nx\nEOF\n' >a.sh
printf -- '-- sql\nSELECT a FROM t WHERE b = '"'"'x'"'"';\n' >a.sql
printf 'all: a.o\n\t$(CC) -o a a.o  # link\n' >Makefile
printf 'cmake_minimum_required(VERSION 3.20)  # top\nproject(p)\n' >CMakeLists.txt
printf -- '--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new\n' >a.diff
printf '{"a": [1, true, null], "b": "s"}\n' >a.json
printf '# yaml\nkey: [1, "two"]\n' >a.yaml
printf '# toml\n[table]\nkey = "value"\n' >a.toml
printf '; ini\n[section]\nkey=value\n' >a.ini
printf '<?xml version="1.0"?>\n<!-- x --><a b="c">t</a>\n' >a.xml
printf '<p class="x">t</p><script>var y = 2; // s\n</script>\n' >a.html
printf '# Title\n\nSome `code` and *words*.\n' >a.md
printf 'package main\n// go\nfunc main() { s := `raw` }\n' >a.go
printf 'fn main() { let s = r#"raw"#; } // rust\n' >a.rs
printf 'class A { /* java */ String s = "x"; }\n' >A.java
printf 'const s = `t${1}`; // js\n' >a.js
printf 'let n: number = 1; // ts\n' >a.ts
printf 'class B { string s = @"v"; } // c#\n' >b.cs
printf 'local x = 1 -- lua\n' >a.lua

# check_run LOG PDF: the run wrote a highlighted PDF and its loader's log
# names the C library (so the log is the loader's account).
check_run() {
  [[ -s $2 ]] || { echo "no PDF $2"; exit 1; }
  grep -q 'file=libc\.so' "$1" || { echo "LD_DEBUG lists no libraries in $1"; exit 1; }
  local fonts
  fonts=$("$pdffonts" "$2") || exit 1
  [[ $fonts == *LiberationMono-Bold* ]] || { echo "$2 is not highlighted: $fonts"; exit 1; }
}

# libraries LOG: the names of the files the loader's account says it loaded.
libraries() { grep -o 'file=[^ ]*' "$1" | sed 's|.*/||; s|^file=||' | sort -u; }

# loads_none LOG: nothing beyond a plain run's libraries, none of the
# module's.
loads_none() {
  local pattern extra
  extra=$(comm -23 <(libraries "$1") <(libraries plain.log))
  [[ -z $extra ]] || { echo "$1: a run of our own lexers loaded more: $extra"; exit 1; }
  for pattern in "${modules[@]:0:4}"; do
    if grep -E "file=[^ ]*$pattern" "$1"; then
      echo "$1: a run of our own lexers loaded $pattern"
      exit 1
    fi
  done
}

LD_DEBUG=files "$program" -q -o plain.pdf a.c 2>plain.log ||
  { echo "the plain run failed"; cat plain.log; exit 1; }
grep -q 'file=libc\.so' plain.log || { echo "LD_DEBUG lists no libraries"; exit 1; }

for run in 1 2; do  # the second run with the font cache written by the first
  for file in a.c a.pas; do
    LD_DEBUG=files "$program" -q --highlight -o "$file.pdf" "$file" 2>"$file.log" ||
      { echo "the run of $file failed"; cat "$file.log"; exit 1; }
    check_run "$file.log" "$file.pdf"
    loads_none "$file.log"
  done
done
ours=(a.c a.pas a.cpp a.py a.sh a.sql Makefile CMakeLists.txt a.diff a.json a.yaml
  a.toml a.ini a.xml a.html a.md a.go a.rs A.java a.js a.ts b.cs)
LD_DEBUG=files "$program" -q --highlight -o ours.pdf "${ours[@]}" 2>ours.log ||
  { echo "the run of our languages failed"; cat ours.log; exit 1; }
check_run ours.log ours.pdf
loads_none ours.log
# Each of those files was highlighted by a lexer of ours: the module's
# list says so.
languages=$("$program" --list-languages) || { echo "--list-languages failed"; exit 1; }
for name in C Pascal/Delphi C++ Python Shell SQL Makefile CMake Diff JSON YAML TOML INI \
  XML HTML Markdown Go Rust Java JavaScript TypeScript 'C#'; do
  grep -Eq "^$(sed 's/[+#/]/\\&/g' <<<"$name") +vekpage " <<<"$languages" ||
    { echo "$name is not served by a lexer of ours"; exit 1; }
done

LD_DEBUG=files "$program" -q --highlight -o lua.pdf a.lua 2>lua.log ||
  { echo "the Lua run failed"; cat lua.log; exit 1; }
check_run lua.log lua.pdf
for pattern in "${modules[@]}"; do
  grep -Eq "file=[^ ]*$pattern" lua.log ||
    { echo "the Lua run did not load $pattern"; exit 1; }
done
exit 0

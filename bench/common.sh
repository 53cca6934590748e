# Shared by the bench scripts: finds (or builds) vekpage, makes C source
# files, and measures a command's wall time and peak memory.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VEKPAGE_BUILD_DIR:-$root/build}
vekpage=${VEKPAGE:-$build/bin/vekpage}
runs=${RUNS:-3}

if [[ ! -x $vekpage ]]; then
  echo "bench: building vekpage in $build" >&2
  VEKPAGE_BUILD_DIR=$build "$root/scripts/build" >/dev/null
fi
# require_tools TOOL...: stops the bench when one of them is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
  done
}
require_tools /usr/bin/time pdfinfo

# make_c_file LINES: a C file of LINES lines on stdout, with the usual mix of
# comments, declarations, statements and blank lines (about 35 bytes a line).
make_c_file() {
  awk -v n="$1" 'BEGIN {
    for (i = 1; i <= n; ) {
      f = int(i / 12)
      lines[1] = "/* Computes the checksum of block " f " of the buffer. */"
      lines[2] = "static unsigned long checksum_" f "(const unsigned char *p, size_t n)"
      lines[3] = "{"
      lines[4] = "    unsigned long sum = " (f % 97) ";"
      lines[5] = "    for (size_t k = 0; k < n; ++k) {"
      lines[6] = "        sum = (sum << 5) + sum + p[k];  /* djb2 */"
      lines[7] = "        if (sum & 0x80000000UL)"
      lines[8] = "            sum ^= 0x" sprintf("%08x", f * 2654435761 % 4294967296) "UL;"
      lines[9] = "    }"
      lines[10] = "    return sum;"
      lines[11] = "}"
      lines[12] = ""
      for (k = 1; k <= 12 && i <= n; ++k) { print lines[k]; ++i }
    }
  }'
}

# make_pascal_file LINES: a Delphi unit's routines, about 35 bytes a line.
make_pascal_file() {
  awk -v n="$1" 'BEGIN {
    print "unit Checks;"; print ""; print "interface"; print ""; print "implementation"; print ""
    for (i = 7; i <= n; ) {
      f = int(i / 12)
      lines[1] = "{ Computes the checksum of block " f ". }"
      lines[2] = "function Checksum" f "(const P: PByte; N: Integer): Cardinal;"
      lines[3] = "var K: Integer;"
      lines[4] = "begin"
      lines[5] = "  Result := " (f % 97) "; // the seed"
      lines[6] = "  for K := 0 to N - 1 do"
      lines[7] = "    Result := (Result shl 5) + Result + P[K];"
      lines[8] = "  if Result > $7FFFFFFF then"
      lines[9] = "    Result := Result xor $" sprintf("%08X", f * 2654435761 % 4294967296) ";"
      lines[10] = "  Log('C:\\' + IntToStr(K));"
      lines[11] = "end;"
      lines[12] = ""
      for (k = 1; k <= 12 && i <= n; ++k) { print lines[k]; ++i }
    }
  }'
}

# make_python_file LINES: functions of a module, about 35 bytes a line.
make_python_file() {
  awk -v n="$1" 'BEGIN {
    print "\"\"\"Checksums of the blocks of a buffer.\"\"\""; print ""; print "import sys"; print ""
    for (i = 5; i <= n; ) {
      f = int(i / 12)
      lines[1] = "def checksum_" f "(data, n):"
      lines[2] = "    \"\"\"Computes the checksum of block " f ".\"\"\""
      lines[3] = "    total = " (f % 97) "  # the seed"
      lines[4] = "    for k in range(n):"
      lines[5] = "        total = (total << 5) + total + data[k]"
      lines[6] = "        if total & 0x80000000:"
      lines[7] = "            total ^= 0x" sprintf("%08x", f * 2654435761 % 4294967296)
      lines[8] = "    print(f\"block {n}: {total}\", file=sys.stderr)"
      lines[9] = "    return total"
      lines[10] = ""
      lines[11] = ""
      lines[12] = "# ----"
      for (k = 1; k <= 12 && i <= n; ++k) { print lines[k]; ++i }
    }
  }'
}

# measure OUT_PREFIX COMMAND...: runs COMMAND under /usr/bin/time -v and sets
# wall (seconds, from the clock around the run), cpu (user and system
# seconds of it and the children it waited for, from time -v) and rss_kb
# (peak resident set of the largest process, from time -v). Output of COMMAND goes to
# OUT_PREFIX.out and OUT_PREFIX.err; a failure stops the bench.
measure() {
  local prefix=$1
  shift
  local start end
  start=$(date +%s.%N)
  if ! /usr/bin/time -v -o "$prefix.time" "$@" >"$prefix.out" 2>"$prefix.err"; then
    echo "bench: failed: $*" >&2
    cat "$prefix.err" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$prefix.time")
  cpu=$(awk -F': ' '/User time|System time/ { t += $2 } END { printf "%.2f", t }' \
    "$prefix.time")
}

# best_of N COMMAND...: the lowest wall time and the highest peak memory over
# N runs of measure.
best_of() {
  local n=$1 prefix=$2
  shift 2
  local best_wall="" max_rss=0
  for ((r = 0; r < n; r++)); do
    measure "$prefix" "$@"
    if [[ -z $best_wall ]] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
    fi
    ((rss_kb > max_rss)) && max_rss=$rss_kb
  done
  wall=$best_wall
  rss_kb=$max_rss
}

pdf_pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

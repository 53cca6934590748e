/*
 * Finds where numbers, words and variable references end in a line. The scanners keep no state:
 * they take an index and return the index to go on from, at most the line's size.
 * ScanDecimalOrWord builds on DecimalEnd and is the one that also records a run.
 */
#include "lexer/lexer_scan.h"

namespace vekpage {

std::size_t DecimalEnd(std::string_view line, std::size_t i) {
  const std::size_t size = line.size();
  const auto digit = [&](std::size_t k) {
    return k < size && IsDigit(static_cast<unsigned char>(line[k]));
  };
  while (digit(i)) ++i;
  // The point needs a digit after it, so "1..5" ends after the 1.
  if (i < size && line[i] == '.' && digit(i + 1)) {
    ++i;
    while (digit(i)) ++i;
  }
  if (i < size && (line[i] == 'e' || line[i] == 'E')) {
    // Looks ahead with j, so that "2em" without an exponent's digits still ends before the e.
    std::size_t j = i + 1;
    if (j < size && (line[j] == '+' || line[j] == '-')) ++j;
    if (digit(j)) {
      while (digit(j)) ++j;
      i = j;
    }
  }
  return i;
}

std::size_t ScanDecimalOrWord(std::string_view line, std::size_t i, Runs& runs) {
  const std::size_t end = DecimalEnd(line, i);
  // For "10px" the number ends at 2 before a word byte, so no run is added and 4 is returned.
  if (end < line.size() && IsWordByte(static_cast<unsigned char>(line[end]))) {
    return WordEnd(line, end);
  }
  runs.Add(i, end, TokenKind::kNumber);
  return end;
}

std::size_t VariableEnd(std::string_view line, std::size_t i) {
  const std::size_t size = line.size();
  const char next = line[i + 1];
  if (next == '(' || next == '{') {
    const char close = next == '(' ? ')' : '}';
    std::size_t k = i + 2;
    while (k < size && line[k] != close && !IsBlank(static_cast<unsigned char>(line[k])))
      ++k;
    // "$(a b)" stops at the blank and gives only the end of "$(".
    return k < size && line[k] == close ? k + 1 : i + 2;
  }
  if (IsWordStart(static_cast<unsigned char>(next))) return WordEnd(line, i + 1);
  return 0;
}

std::size_t NumberEnd(std::string_view line, std::size_t i) {
  const std::size_t size = line.size();
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(line[k]); };
  bool hex = false;
  const auto digits = [&] {
    while (i < size && (hex ? IsHexDigit(at(i)) : IsDigit(at(i)))) {
      ++i;
      // A separator only between two digits.
      if (i + 1 < size && line[i] == '_' &&
          (hex ? IsHexDigit(at(i + 1)) : IsDigit(at(i + 1)))) {
        ++i;
      }
    }
  };
  if (i + 1 < size && line[i] == '0') {
    const char base = line[i + 1];
    if (base == 'x' || base == 'X' || base == 'o' || base == 'O' || base == 'b' ||
        base == 'B') {
      hex = base == 'x' || base == 'X';
      i += 2;
    }
  }
  digits();
  if (!hex && i + 1 < size && line[i] == '.' && IsDigit(at(i + 1))) {
    ++i;
    digits();
  }
  // In hex, e is a digit and was already taken by digits().
  if (!hex && i + 1 < size && (line[i] == 'e' || line[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < size && (line[j] == '+' || line[j] == '-')) ++j;
    if (j < size && IsDigit(at(j))) {
      i = j;
      digits();
    }
  }
  while (i < size && (IsLetter(at(i)) || IsDigit(at(i)))) ++i;
  return i;
}

}  // namespace vekpage

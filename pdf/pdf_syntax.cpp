/*
 * Turns numbers, characters, text, names and dates into PDF tokens, keeping no state between calls
 * but constant tables. The numeric and hex functions extend the caller's string in place, so a
 * dictionary or content stream can be built in one buffer. Text that isn't plain ASCII passes from
 * the UTF-8 decoder through AppendUtf16Hex to AppendHex4, one UTF-16 unit at a time.
 */
#include "pdf/pdf_syntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "text/utf8.h"

namespace vekpage {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}  // namespace

void AppendInt(std::string& out, long long v) {
  // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room
  // and its error code needs no test.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendReal(std::string& out, double v, int decimals) {
  // A page's every position is a real: where the value scaled to its last
  // decimal is clearly on one side of a half, rounding it gives the digits
  // that to_chars gives, several times as fast.
  static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  // The bounds on decimals also keep the index inside kPowers. A NaN fails the comparison and goes
  // to to_chars below.
  if (decimals >= 0 && decimals <= 6 && std::abs(v) < 1e9) {
    const double scaled = std::abs(v) * kPowers[decimals];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::abs(fraction - 0.5) > 1e-6) {
      auto units = static_cast<long long>(whole) + (fraction > 0.5 ? 1 : 0);
      // Leaving before the sign is written keeps -0.0001 at 3 decimals from becoming "-0".
      if (units == 0) {
        out += '0';
        return;
      }
      // The digits from the last, into one append.
      char digits[32];
      char* p = digits + sizeof digits;
      // Divided by a constant for each count of decimals: a multiplication,
      // where a division by a variable is tens of cycles.
      long long integral = 0, rest = 0;
      switch (decimals) {
        case 0:
          integral = units;
          break;
        case 1:
          integral = units / 10, rest = units % 10;
          break;
        case 2:
          integral = units / 100, rest = units % 100;
          break;
        case 3:
          integral = units / 1000, rest = units % 1000;
          break;
        case 4:
          integral = units / 10000, rest = units % 10000;
          break;
        case 5:
          integral = units / 100000, rest = units % 100000;
          break;
        default:
          integral = units / 1000000, rest = units % 1000000;
          break;
      }
      if (rest != 0) {
        int places = decimals;
        while (rest % 10 == 0) {
          rest /= 10;
          --places;
        }
        // Counting places instead of digits keeps the zeros after the point: 1.05 at 3 decimals
        // has rest 50, cut to 5 with 2 places left, and comes out as "05".
        for (; places > 0; --places) {
          *--p = static_cast<char>('0' + rest % 10);
          rest /= 10;
        }
        *--p = '.';
      }
      do {
        *--p = static_cast<char>('0' + integral % 10);
        integral /= 10;
      } while (integral != 0);
      if (v < 0) *--p = '-';
      out.append(p, digits + sizeof digits);
      return;
    }
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  // Only zeros after a point may go: 1e20 at 0 decimals has no point and would shrink to "1".
  if (std::find(buf, end, '.') != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  // A half that rounds to zero arrives here with its sign, as -0.5 at 0 decimals does.
  if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
    out += '0';
    return;
  }
  out.append(buf, end);
}

void AppendHex4(std::string& out, std::uint32_t v) {
  const char h[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15],
                     kHex[v & 15]};
  out.append(h, 4);
}

void AppendUtf16Hex(std::string& out, char32_t cp) {
  // A surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and whose
  // low ten bits 0x200 give DE00.
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    AppendHex4(out, 0xD800 + (cp >> 10));
    AppendHex4(out, 0xDC00 + (cp & 0x3FF));
  } else {
    AppendHex4(out, cp > 0x10FFFF ? 0xFFFD : cp);
  }
}

std::string TextString(const std::string& utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7f;
  std::string out;
  if (ascii) {
    out = "(";
    for (char c : utf8) {
      // Unescaped, a lone parenthesis would upset the balance that ends a literal string, and a
      // backslash would begin an escape.
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out + ")";
  }
  out = "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8At(utf8, i);
    AppendUtf16Hex(out, c.length == 0 ? kReplacementCharacter : c.code);
    // A bad byte still moves the index by one, or the loop would never end.
    i += c.length == 0 ? 1 : c.length;
  }
  return out + ">";
}

std::string DateString(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%S", &local);
  std::string out = buf;
  const long offset = local.tm_gmtoff / 60;
  if (offset == 0) return out + "Z";
  // The sign is split off first because / and % would both carry it: -180 minutes becomes '-', 03
  // and 00.
  const long a = offset < 0 ? -offset : offset;
  std::snprintf(buf, sizeof buf, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', a / 60,
                a % 60);
  return out + buf;
}

std::string NameToken(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // The range test must come first, since strchr also finds the terminating zero byte.
    if (c > 0x20 && c < 0x7f && !std::strchr("()<>[]{}/%#", c))
      out += static_cast<char>(c);
  }
  return out.empty() ? "Font" : out;
}

}  // namespace vekpage

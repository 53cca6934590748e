/*
 * Runs tables of names through the extension, case folding and path cleaning functions and
 * compares the exact text that comes back. No file is opened, so the paths need not exist. The
 * tables hold the edge cases: separators after a dot, names that are all extension, bytes outside
 * ASCII, and ".." at the root.
 */
#include "source/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace vekpage {
namespace {

struct ExtCase {
  std::string name;
  std::string ext;
};

TEST(FileNamesTest, ExtractFileExt) {
  // A separator after the last dot means no extension, with "\" and ":" counting as separators
  // too. A name that starts with its only dot is all extension, and a dot at the end is an
  // extension of its own.
  const ExtCase cases[] = {
      {"/src/unit1.pas", ".pas"},
      {"u.pas.bak", ".bak"},
      {"u", ""},
      {"", ""},
      {"/x/d.pas/u", ""},
      {"C:\\FORMS.DFM\\README", ""},
      {"C:FORMS.DFM:README", ""},
      {"/a/UNIT1.DFM", ".DFM"},
      {"/a/b.", "."},
      {".profile", ".profile"},
      {"/home/.config", ".config"},
      {"/a.b/c.d", ".d"},
  };
  for (const ExtCase& c : cases) {
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
  }
}

struct ChangeCase {
  std::string name;
  std::string ext;
  std::string result;
};

TEST(FileNamesTest, ChangeFileExt) {
  // Only the last extension is replaced, whatever its case, and an empty `ext` just removes it.
  const ChangeCase cases[] = {
      {"/a/unit1.pas", ".DFM", "/a/unit1.DFM"},
      {"/a/unit1.PaS", ".DFM", "/a/unit1.DFM"},
      {"/a/unit1", ".DFM", "/a/unit1.DFM"},
      {"/a.dir/unit1", ".DFM", "/a.dir/unit1.DFM"},
      {"C:\\x.y\\unit1", ".DFM", "C:\\x.y\\unit1.DFM"},
      {"u.pas.bak", ".txt", "u.pas.txt"},
      {"/a/unit1.pas", "", "/a/unit1"},
      {"", ".x", ".x"},
  };
  for (const ChangeCase& c : cases) {
    EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.result) << c.name << " " << c.ext;
  }
}

TEST(FileNamesTest, AsciiCaseFoldingChangesOnlyTheAsciiLetters) {
  // Every byte value, so that the edges of both letter ranges show.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string upper = AsciiUpper(all);
  const std::string lower = AsciiLower(all);
  ASSERT_EQ(upper.size(), 256u);
  ASSERT_EQ(lower.size(), 256u);
  // Byte b stands at position b, so index and value can be compared directly. The two cases lie 32
  // apart: 'a' is 97 and 'A' is 65.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char want_upper = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
    const char want_lower = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
    EXPECT_EQ(upper[b], want_upper) << b;
    EXPECT_EQ(lower[b], want_lower) << b;
  }
}

TEST(FileNamesTest, AsciiCaseFoldingExamples) {
  EXPECT_EQ(AsciiLower("/Src/Unit1.PAS"), "/src/unit1.pas");
  EXPECT_EQ(AsciiUpper("/Src/Unit1.pas"), "/SRC/UNIT1.PAS");
  // UTF-8 letters (here "Ä" and "é") are left as they are.
  EXPECT_EQ(AsciiLower("\xC3\x84X\xC3\xA9"), "\xC3\x84x\xC3\xA9");
  EXPECT_EQ(AsciiUpper("\xC3\x84x\xC3\xA9"), "\xC3\x84X\xC3\xA9");
  // The length of 3 keeps the zero byte inside the string; without it the text would end after the
  // first letter.
  EXPECT_EQ(AsciiLower(std::string("A\0B", 3)), std::string("a\0b", 3));
  EXPECT_EQ(AsciiUpper(""), "");
}

TEST(FileNamesTest, CleanPath) {
  struct Case {
    const char* path;
    const char* current_dir;
    const char* clean;
  };
  // "../../../a" under "/w/x" goes from "/w/x" to "/w", to the root, stays there, and ends as
  // "/a". Only a segment that is exactly "." or ".." is special, so "..." and "..a" are plain
  // names.
  const Case cases[] = {
      {"/src/a.pas", "/home/u", "/src/a.pas"},
      {"a.pas", "/home/u", "/home/u/a.pas"},
      {"d/../c/a.pas", "/w", "/w/c/a.pas"},
      {"/w/d/../c/a.pas", "/", "/w/c/a.pas"},
      {"./a.pas", "/w", "/w/a.pas"},
      {"/w//x///a.pas", "/", "/w/x/a.pas"},
      {"/w/./x/.", "/", "/w/x"},
      {"/../../a", "/", "/a"},
      {"../../../a", "/w/x", "/a"},
      {"x/..", "/w", "/w"},
      {"/..", "/", "/"},
      {"", "/w/x/", "/w/x"},
      {"dir/", "/w", "/w/dir"},
      {"...", "/w", "/w/..."},
      {"..a/b..", "/w", "/w/..a/b.."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanPath(c.path, c.current_dir), c.clean)
        << c.path << " in " << c.current_dir;
  }
}

TEST(FileNamesTest, CleanPathKeepingDotDot) {
  struct Case {
    const char* path;
    const char* current_dir;
    const char* clean;
  };
  // Empty and "." segments still go, while ".." stays in the result. The current folder plays no
  // part once the path is absolute.
  const Case cases[] = {
      {"a.c", "/home/u", "/home/u/a.c"},
      {"./a.c", "/home/u/", "/home/u/a.c"},
      {"src/./a.c", "/h", "/h/src/a.c"},
      {"../a.c", "/home/u", "/home/u/../a.c"},
      {"/x//y/./z", "/ignored", "/x/y/z"},
      {"d/", "/", "/d"},
      {"/", "/h", "/"},
      {".", "/h", "/h"},
      {"a.c", "/", "/a.c"},
      {"My File.PAS", "/Src", "/Src/My File.PAS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanPath(c.path, c.current_dir, DotDot::kKeep), c.clean)
        << c.path << " in " << c.current_dir;
  }
}

}  // namespace
}  // namespace vekpage

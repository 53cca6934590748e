#include "forms/form_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "forms/form_fixture.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::TempDir;

struct FormCase {
  std::string name;
  bool form;
};

TEST(FormNamesTest, IsFormFile) {
  const FormCase cases[] = {
      {"UNIT1.DFM", true},   {"/src/Unit1.DFM", true}, {"unit1.dfm", false},
      {"Unit1.Dfm", false},  {"unit1.DFM.bak", false}, {"/x/y.DFM/unit1", false},
      {"unit1.DFMX", false}, {"DFM", false},           {"unit1.pas", false},
      {"", false},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(IsFormFile(c.name), c.form) << c.name;
  }
}

TEST(FormNamesTest, IsPascalUnit) {
  const FormCase cases[] = {
      {"u.pas", true},  {"/src/U.PAS", true}, {"u.Pas", true}, {"u.pas.bak", false},
      {"u.pa", false},  {"u.pasx", false},    {"u", false},    {"/d.pas/u", false},
      {"u.DFM", false}, {"", false},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(IsPascalUnit(c.name), c.form) << c.name;
  }
}

std::string BinaryForm() {
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  return FormResource(body);
}

// Each case: a file's name and what it holds (a binary form, a form stored
// as text, or other text), and what the rules make of it.
enum class Holds { kBinary, kText, kOther };

struct ContentCase {
  std::string name;
  Holds holds;
  bool binary;    // HoldsBinaryForm
  bool found;     // IsFoundForm
  bool converts;  // ConvertsAsForm
  bool text;      // IsTextForm
};

TEST(FormNamesTest, FormsJudgedByNameAndContent) {
  TempDir dir;
  const ContentCase cases[] = {
      {"a.DFM", Holds::kBinary, true, true, true, false},
      {"b.dfm", Holds::kBinary, true, true, true, false},
      {"c.Dfm", Holds::kBinary, true, true, true, false},
      {"f.txt", Holds::kBinary, true, false, false, false},
      {"d.DFM", Holds::kText, false, false, false, true},
      {"e.dfm", Holds::kText, false, false, false, true},
      {"t.txt", Holds::kText, false, false, false, false},
      // Named in capitals, neither: the conversion says what is wrong.
      {"g.DFM", Holds::kOther, false, false, true, false},
      {"h.dfm", Holds::kOther, false, false, false, false},
      // The cross-platform designer's forms, in any letter case: converted
      // when binary; other text prints as it stands.
      {"i.xfm", Holds::kBinary, true, true, true, false},
      {"j.XFM", Holds::kBinary, true, true, true, false},
      {"k.Xfm", Holds::kText, false, false, false, true},
      {"l.XFM", Holds::kOther, false, false, false, false},
      {"m.xfmx", Holds::kBinary, true, false, false, false},
  };
  for (const ContentCase& c : cases) {
    const std::string bytes = c.holds == Holds::kBinary ? BinaryForm()
                              : c.holds == Holds::kText ? "object X: TX\nend\n"
                                                        : "objects\n";
    const std::string path = dir.Write(c.name, bytes);
    EXPECT_EQ(HoldsBinaryForm(path), c.binary) << c.name;
    EXPECT_EQ(IsFoundForm(path), c.found) << c.name;
    EXPECT_EQ(ConvertsAsForm(path), c.converts) << c.name;
    EXPECT_EQ(IsTextForm(path), c.text) << c.name;
    EXPECT_EQ(ConvertsAsCompanionForm(path), c.holds != Holds::kText) << c.name;
  }
  // A file that cannot be read is no form, and nothing raises; a name in
  // capitals is still converted, so that the conversion names the failure.
  EXPECT_FALSE(HoldsBinaryForm(dir / "missing.dfm"));
  EXPECT_FALSE(IsFoundForm(dir / "missing.dfm"));
  EXPECT_FALSE(HoldsTextForm(dir / "missing.dfm"));
  EXPECT_TRUE(ConvertsAsForm(dir / "missing.DFM"));
  std::filesystem::create_directory(dir / "folder.dfm");
  EXPECT_FALSE(HoldsBinaryForm(dir / "folder.dfm"));
  EXPECT_FALSE(HoldsTextForm(dir / "folder.dfm"));
  EXPECT_FALSE(ConvertsAsForm(dir / "folder.dfm"));
}

TEST(FormNamesTest, APipeNamedAsAFormIsNotRead) {
  TempDir dir;
  const std::string fifo = dir / "p.dfm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened without a writer, a read would see nothing or wait; neither
  // happens, since a pipe is not looked into at all.
  EXPECT_FALSE(HoldsBinaryForm(fifo));
  EXPECT_FALSE(HoldsTextForm(fifo));
  EXPECT_FALSE(ConvertsAsForm(fifo));
}

struct HeadCase {
  std::string head;
  bool text_form;
};

TEST(FormNamesTest, BeginsAsTextForm) {
  const HeadCase cases[] = {
      {"object Form1: TForm1\r\n", true},
      {"inherited Form2: TForm2\n", true},
      {"inline Frame1: TFrame1\n", true},
      {"OBJECT Form1: TForm1\n", true},
      {"\xEF\xBB\xBFobject Form1: TForm1\n", true},
      {"\r\n\n  \tobject Form1: TForm1\n", true},
      {"object\n", true},
      {"object", true},
      {"object\tForm1", true},
      {"objects\n", false},
      {"inline_frame\n", false},
      {"// object Form1\n", false},
      {"unit Unit1;\n", false},
      {"\xEF\xBB\xBF", false},
      {"  \n", false},
      {"", false},
      {std::string("TPF0\0object", 11), false},
  };
  for (const HeadCase& c : cases) {
    EXPECT_EQ(BeginsAsTextForm(c.head), c.text_form) << c.head;
  }
}

// The same heads as UTF-16 after its byte-order mark, in both byte orders.
TEST(FormNamesTest, BeginsAsTextFormInUtf16) {
  const HeadCase cases[] = {
      {"object Form1: TForm1\r\n", true},
      {"\r\n  inherited Form2: TForm2\n", true},
      {"inline", true},
      {"objects\n", false},
      {"unit Unit1;\n", false},
      {"", false},
  };
  for (const HeadCase& c : cases) {
    std::string little = "\xFF\xFE";
    std::string big = "\xFE\xFF";
    for (char ch : c.head) {
      little += {ch, '\0'};
      big += {'\0', ch};
    }
    EXPECT_EQ(BeginsAsTextForm(little), c.text_form) << c.head;
    EXPECT_EQ(BeginsAsTextForm(big), c.text_form) << c.head;
    // A head cut inside a code unit reads as the units before the cut.
    EXPECT_EQ(BeginsAsTextForm(little + "o"), c.text_form) << c.head;
  }
  // Bytes of UTF-16 without its mark are no text form.
  EXPECT_FALSE(BeginsAsTextForm(std::string("o\0b\0j\0e\0c\0t\0", 12)));
}

}  // namespace
}  // namespace vekpage

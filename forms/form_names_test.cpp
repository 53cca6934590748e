#include "forms/form_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "forms/form_fixture.h"
#include "tests/support/temp_dir.h"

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

// Each case: a file's name, whether it holds a binary form, and what the
// rules make of it.
struct ContentCase {
  std::string name;
  bool binary;
  bool holds;
  bool found;
  bool unconverted;
};

TEST(FormNamesTest, FormsJudgedByNameAndContent) {
  TempDir dir;
  const ContentCase cases[] = {
      {"a.DFM", true, true, true, false},    {"b.dfm", true, true, true, true},
      {"c.Dfm", true, true, true, true},     {"d.DFM", false, false, false, false},
      {"e.dfm", false, false, false, false}, {"f.txt", true, true, false, false},
  };
  for (const ContentCase& c : cases) {
    const std::string path = dir.Write(c.name, c.binary ? BinaryForm() : "object X\n");
    EXPECT_EQ(HoldsBinaryForm(path), c.holds) << c.name;
    EXPECT_EQ(IsFoundForm(path), c.found) << c.name;
    EXPECT_EQ(IsUnconvertedForm(path), c.unconverted) << c.name;
  }
  // A file that cannot be read is no form, and nothing raises.
  EXPECT_FALSE(HoldsBinaryForm(dir / "missing.dfm"));
  EXPECT_FALSE(IsFoundForm(dir / "missing.dfm"));
  std::filesystem::create_directory(dir / "folder.dfm");
  EXPECT_FALSE(HoldsBinaryForm(dir / "folder.dfm"));
  EXPECT_FALSE(IsUnconvertedForm(dir / "folder.dfm"));
}

}  // namespace
}  // namespace vekpage

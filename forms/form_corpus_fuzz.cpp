// Writes the seed corpus of the form reader's fuzz target: one small form
// resource per file, with every value kind and object flag.
//   form_corpus_fuzz FOLDER

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "forms/form_fixture.h"

namespace {

using vekpage::FormBuilder;
using vekpage::FormResource;
using vekpage::OneProperty;

// The order of the list is the numbering of the files main writes: the 24 single values become
// seed-0 to seed-23, the object tree seed-24 and seed-25, the deep nesting seed-26. A value put in
// the middle renumbers those after it.
std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  const std::vector<std::function<void(FormBuilder&)>> values = {
      [](FormBuilder& b) { b.Int8(-128); },
      [](FormBuilder& b) { b.Int16(-32768); },
      [](FormBuilder& b) { b.Int32(-2147483647 - 1); },
      [](FormBuilder& b) { b.Int64(-1); },
      [](FormBuilder& b) { b.Extended(0xCCCCCCCCCCCCCCCDu, 0x3FFB); },
      [](FormBuilder& b) { b.Extended(1, 0); },
      [](FormBuilder& b) { b.Extended(~0ull, 0x7FFE); },
      [](FormBuilder& b) { b.Double(123456789012345678.0); },
      [](FormBuilder& b) { b.Single(0.1f); },
      [](FormBuilder& b) { b.Currency(15000); },
      [](FormBuilder& b) { b.Date(36526.5); },
      [](FormBuilder& b) { b.String("It's\r\n"); },
      [](FormBuilder& b) { b.LString(std::string(300, 'l')); },
      [](FormBuilder& b) { b.WString(u"w\u00e9\xD800\U0001F600"); },
      [](FormBuilder& b) { b.Utf8String("\xc3\xa9\xff"); },
      [](FormBuilder& b) { b.Ident("alClient"); },
      [](FormBuilder& b) { b.False(); },
      [](FormBuilder& b) { b.True(); },
      [](FormBuilder& b) { b.Nil(); },
      [](FormBuilder& b) { b.Null(); },
      [](FormBuilder& b) {
        b.Set({"akLeft", "akTop"});
      },
      [](FormBuilder& b) { b.Binary(std::string(40, '\x5a')); },
      [](FormBuilder& b) { b.List().Int8(1).List().String("x").End().End(); },
      [](FormBuilder& b) {
        // The first item has an index and a property, the second neither. The three Ends close the
        // first item, the second item and the collection, in that order.
        b.Collection().Item(0).Property("W").Int8(1).End().Item().End().End();
      },
  };
  for (const auto& value : values) seeds.push_back(OneProperty(value));

  FormBuilder objects;
  // An object takes two Ends, one for its property list and one for its child list. Only the first
  // is given here, so the three objects below become children of Form1, whose child list the lone
  // End closes.
  objects.Object("TForm1", "Form1").Property("Caption").String("Main").End();
  objects.Object("TButton", "B", vekpage::kFormFlagInherited, 2).End().End();
  objects.Object("TFrame1", "F", vekpage::kFormFlagInline).End().End();
  objects.Object("TPanel", "").End().End();
  objects.End();
  seeds.push_back(FormResource(objects));
  seeds.push_back(FormResource(objects, ""));  // ordinal resource name

  FormBuilder deep;
  // Each turn closes just the property list, so the next object lands in the child list of the one
  // before: 40 levels.
  for (int i = 0; i < 40; ++i) deep.Object("TPanel", "").End();
  for (int i = 0; i < 40; ++i) deep.End().End();
  seeds.push_back(FormResource(deep));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: form_corpus_fuzz FOLDER\n");
    return 2;
  }
  const std::vector<std::string> seeds = Seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i) + ".dfm";
    // The open makes no folder: when FOLDER is missing, the stream starts out failed and the run
    // ends with 1 at seed-0.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << seeds[i];
    if (!out) {
      std::fprintf(stderr, "form_corpus_fuzz: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

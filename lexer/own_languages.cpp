#include "lexer/own_languages.h"

#include <array>

#include "lexer/c_family_lexer.h"
#include "lexer/config_lexers.h"
#include "lexer/diff_lexer.h"
#include "lexer/form_lexer.h"
#include "lexer/make_lexer.h"
#include "lexer/markdown_lexer.h"
#include "lexer/pascal_lexer.h"
#include "lexer/python_lexer.h"
#include "lexer/shell_lexer.h"
#include "lexer/sql_lexer.h"
#include "lexer/xml_lexer.h"

namespace vekpage {

namespace {

template <std::size_t N>
using Names = std::array<std::string_view, N>;

// ---------------------------------------------------------------------------
// THE TABLE OF OUR LANGUAGES. To add one: write its lexer (a class of
// own_lexer.h's OwnLexer in a file of its own, with a factory function
// declared in its header), give it its names, files and interpreters here,
// and add a row to kLanguages below. Take every name that source-highlight's
// lang.map gives the language (see lexer/own_languages_test.cpp, which checks
// it), add its samples to the differential tests (differential_test.h), and
// it is served by ours: --list-languages shows it, and a run that highlights
// only such languages never loads the highlighting module. A language not in
// the table stays source-highlight's.
// ---------------------------------------------------------------------------

constexpr Names<1> kCNames{"c"};
constexpr Names<2> kCFiles{".c", ".i"};

// A header (.h) may be C, C++ or Objective-C; C++'s lexer knows the words
// of all three.
constexpr Names<11> kCppNames{"cpp", "C",  "H",   "c++", "cc", "cxx",
                              "h",   "hh", "hpp", "hxx", "moc"};
constexpr Names<16> kCppFiles{".C",   ".H",  ".c++", ".cc",  ".cpp", ".cxx",
                              ".h",   ".hh", ".hpp", ".hxx", ".ipp", ".tpp",
                              ".inl", ".ii", ".moc", ".cppm"};

constexpr Names<4> kObjectiveCNames{"objc", "objective-c", "m", "mm"};
constexpr Names<2> kObjectiveCFiles{".m", ".mm"};

constexpr Names<1> kJavaNames{"java"};
constexpr Names<1> kJavaFiles{".java"};

constexpr Names<2> kCSharpNames{"csharp", "cs"};
constexpr Names<2> kCSharpFiles{".cs", ".csx"};

constexpr Names<2> kJavaScriptNames{"javascript", "js"};
constexpr Names<4> kJavaScriptFiles{".js", ".mjs", ".cjs", ".jsx"};
constexpr Names<1> kJavaScriptInterpreters{"node"};

constexpr Names<2> kTypeScriptNames{"typescript", "ts"};
constexpr Names<4> kTypeScriptFiles{".ts", ".tsx", ".mts", ".cts"};
constexpr Names<2> kTypeScriptInterpreters{"deno", "ts-node"};

constexpr Names<1> kGoNames{"go"};
constexpr Names<1> kGoFiles{".go"};

constexpr Names<2> kRustNames{"rust", "rs"};
constexpr Names<1> kRustFiles{".rs"};

// Delphi's units, programs, packages and include files, Free Pascal's units
// and Lazarus programs.
constexpr Names<7> kPascalNames{"pascal", "delphi", "pas", "dpr", "dpk", "lpr", "pp"};
constexpr Names<6> kPascalFiles{".pas", ".inc", ".dpr", ".dpk", ".lpr", ".pp"};

// The text of Delphi's (VCL and FireMonkey), Kylix's and Lazarus's forms.
constexpr Names<2> kFormNames{"dfm", "lfm"};
constexpr Names<4> kFormFiles{".dfm", ".lfm", ".xfm", ".fmx"};

constexpr Names<2> kPythonNames{"python", "py"};
constexpr Names<3> kPythonFiles{".py", ".pyw", ".pyi"};
constexpr Names<1> kPythonInterpreters{"python"};

// The library gives csh and tcsh the definition of sh, so ours takes them too.
constexpr Names<6> kShellNames{"sh", "bash", "shell", "ksh", "csh", "tcsh"};
constexpr Names<6> kShellFiles{".sh",     ".bash",         ".ksh",
                               ".bashrc", ".bash_profile", ".bash_logout"};
constexpr Names<5> kShellInterpreters{"sh", "bash", "ksh", "dash", "ash"};

constexpr Names<1> kZshNames{"zsh"};
constexpr Names<3> kZshFiles{".zsh", ".zshrc", ".zprofile"};
constexpr Names<1> kZshInterpreters{"zsh"};

constexpr Names<1> kJsonNames{"json"};
constexpr Names<3> kJsonFiles{".json", ".jsonc", ".geojson"};

constexpr Names<2> kIniNames{"ini", "desktop"};
constexpr Names<2> kIniFiles{".ini", ".desktop"};

constexpr Names<1> kTomlNames{"toml"};
constexpr Names<1> kTomlFiles{".toml"};

constexpr Names<2> kYamlNames{"yaml", "yml"};
constexpr Names<2> kYamlFiles{".yaml", ".yml"};

constexpr Names<1> kSqlNames{"sql"};
constexpr Names<1> kSqlFiles{".sql"};

// The library also gives automake's files (am) and any .in file to make.
constexpr Names<3> kMakefileNames{"makefile", "am", "in"};
constexpr Names<6> kMakefileFiles{"Makefile", "makefile", "GNUmakefile",
                                  ".mk",      ".mak",     ".am"};

constexpr Names<1> kCMakeNames{"cmake"};
constexpr Names<2> kCMakeFiles{"CMakeLists.txt", ".cmake"};

// The names the library gives its XML (rc too, as it has it).
constexpr Names<8> kXmlNames{"xml",      "xhtml", "kcfg",    "ui",
                             "kdevelop", "rc",    "docbook", "kidl"};
constexpr Names<12> kXmlFiles{".xml",     ".xhtml", ".kcfg", ".ui",  ".kdevelop", ".rc",
                              ".docbook", ".kidl",  ".xsd",  ".xsl", ".xslt",     ".svg"};

constexpr Names<2> kHtmlNames{"html", "htm"};
constexpr Names<2> kHtmlFiles{".html", ".htm"};

constexpr Names<2> kMarkdownNames{"markdown", "md"};
constexpr Names<3> kMarkdownFiles{".md", ".markdown", ".mkd"};

constexpr Names<2> kDiffNames{"diff", "patch"};
constexpr Names<2> kDiffFiles{".diff", ".patch"};

constexpr std::span<const std::string_view> kNone;

const OwnLanguage kLanguages[] = {
    {"C", kCNames, kCFiles, kNone, MakeCLexer},
    {"C++", kCppNames, kCppFiles, kNone, MakeCppLexer},
    {"Objective-C", kObjectiveCNames, kObjectiveCFiles, kNone, MakeObjectiveCLexer},
    {"Java", kJavaNames, kJavaFiles, kNone, MakeJavaLexer},
    {"C#", kCSharpNames, kCSharpFiles, kNone, MakeCSharpLexer},
    {"JavaScript", kJavaScriptNames, kJavaScriptFiles, kJavaScriptInterpreters,
     MakeJavaScriptLexer},
    {"TypeScript", kTypeScriptNames, kTypeScriptFiles, kTypeScriptInterpreters,
     MakeTypeScriptLexer},
    {"Go", kGoNames, kGoFiles, kNone, MakeGoLexer},
    {"Rust", kRustNames, kRustFiles, kNone, MakeRustLexer},
    {"Pascal/Delphi", kPascalNames, kPascalFiles, kNone, MakePascalLexer},
    {"Delphi form", kFormNames, kFormFiles, kNone, MakeFormLexer},
    {"Python", kPythonNames, kPythonFiles, kPythonInterpreters, MakePythonLexer},
    {"Shell", kShellNames, kShellFiles, kShellInterpreters, MakeShellLexer},
    {"Zsh", kZshNames, kZshFiles, kZshInterpreters, MakeZshLexer},
    {"JSON", kJsonNames, kJsonFiles, kNone, MakeJsonLexer},
    {"INI", kIniNames, kIniFiles, kNone, MakeIniLexer},
    {"TOML", kTomlNames, kTomlFiles, kNone, MakeTomlLexer},
    {"YAML", kYamlNames, kYamlFiles, kNone, MakeYamlLexer},
    {"SQL", kSqlNames, kSqlFiles, kNone, MakeSqlLexer},
    {"Makefile", kMakefileNames, kMakefileFiles, kNone, MakeMakefileLexer},
    {"CMake", kCMakeNames, kCMakeFiles, kNone, MakeCMakeLexer},
    {"XML", kXmlNames, kXmlFiles, kNone, MakeXmlLexer},
    {"HTML", kHtmlNames, kHtmlFiles, kNone, MakeHtmlLexer},
    {"Markdown", kMarkdownNames, kMarkdownFiles, kNone, MakeMarkdownLexer},
    {"Diff", kDiffNames, kDiffFiles, kNone, MakeDiffLexer},
};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

const OwnLanguage* WithFile(std::string_view pattern) {
  for (const OwnLanguage& language : kLanguages) {
    for (std::string_view file : language.files) {
      if (file == pattern) return &language;
    }
  }
  return nullptr;
}

// `pattern` as it is, else in lower case.
const OwnLanguage* WithFileInAnyCase(std::string_view pattern) {
  if (const OwnLanguage* language = WithFile(pattern)) return language;
  const std::string lower = Lower(pattern);
  return lower == pattern ? nullptr : WithFile(lower);
}

std::string_view StripVersion(std::string_view name) {
  while (!name.empty() &&
         ((name.back() >= '0' && name.back() <= '9') || name.back() == '.')) {
    name.remove_suffix(1);
  }
  return name;
}

}  // namespace

std::span<const OwnLanguage> OwnLanguages() { return kLanguages; }

const OwnLanguage* OwnLanguageNamed(std::string_view name) {
  for (const OwnLanguage& language : kLanguages) {
    for (std::string_view own : language.names) {
      if (own == name) return &language;
    }
  }
  return nullptr;
}

const OwnLanguage* OwnLanguageOfFileName(std::string_view file_name) {
  const std::size_t slash = file_name.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  if (base.empty()) return nullptr;
  if (base[0] != '.') {
    if (const OwnLanguage* language = WithFileInAnyCase(base)) return language;
  }
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == base.size()) {
    return base[0] == '.' ? WithFileInAnyCase(base) : nullptr;
  }
  return WithFileInAnyCase(base.substr(dot));
}

std::string InterpreterOf(std::string_view first_line) {
  if (!first_line.starts_with("#!")) return {};
  std::size_t i = 2;
  const auto word = [&]() {
    while (i < first_line.size() && IsBlankOrTab(first_line[i])) ++i;
    const std::size_t begin = i;
    while (i < first_line.size() && !IsBlankOrTab(first_line[i])) ++i;
    return first_line.substr(begin, i - begin);
  };
  std::string_view program = word();
  const std::size_t slash = program.rfind('/');
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  if (program == "env") {
    // env's options and variables come before the program.
    for (program = word(); program.starts_with('-') || program.find('=') != program.npos;
         program = word()) {
    }
    const std::size_t env_slash = program.rfind('/');
    if (env_slash != std::string_view::npos) program.remove_prefix(env_slash + 1);
  }
  return std::string(program);
}

const OwnLanguage* OwnLanguageOfInterpreter(std::string_view interpreter) {
  if (interpreter.empty()) return nullptr;
  const std::string_view bare = StripVersion(interpreter);
  for (const OwnLanguage& language : kLanguages) {
    for (std::string_view own : language.interpreters) {
      if (own == interpreter || own == bare) return &language;
    }
  }
  return nullptr;
}

}  // namespace vekpage

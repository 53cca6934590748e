#ifndef VEKPAGE_LEXER_LEXER_MODULE_H_
#define VEKPAGE_LEXER_LEXER_MODULE_H_

// The highlighting module: the lexers of GNU source-highlight's library
// (source_highlight_lexer.cpp) live in a shared object of their own,
// vekpage-lexer.so, that the functions of lexer.h load when a language not
// of ours (own_languages.h) is first asked for. Linked into the programs, that
// library and the ones it brings (Boost.Regex, ICU) would cost every run
// several milliseconds of start-up, and only a run that highlights one of
// the library's languages needs them. Internal to lexer/.
//
// The module and the programs are built together, by one compiler and
// against one libstdc++, so C++ types cross between them; the module is
// never unloaded. The command line links that runtime from its archive and
// the module uses the shared one, so the program calls the module only in
// ways that raise nothing (MakeLexer checks the name before make_lexer).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

// What the module implements: the free functions of lexer.h, with their
// contracts, for the library's languages alone (a name of ours that the
// library's map has too is the library's here).
struct LexerModule {
  std::vector<std::string> (*language_names)();
  // The library's languages, by definition file; `lexer` "source-highlight".
  std::vector<LanguageInfo> (*languages)();
  bool (*is_language_name)(const std::string& name);
  std::string (*language_for_file)(const std::string& file_name,
                                   std::string_view first_line);
  bool (*name_gives_language)(const std::string& file_name);
  std::unique_ptr<Lexer> (*make_lexer)(const std::string& language);
};

// The module's one exported function, which returns its table (never null,
// valid for the life of the process). The number in the name changes
// whenever LexerModule does, so that a module of another build fails to load
// with its name instead of being called wrongly.
extern "C" __attribute__((visibility("default"))) const LexerModule*
vekpage_lexer_module_2();
inline constexpr char kLexerModuleEntry[] = "vekpage_lexer_module_2";

// Where the module is, under the prefix of the running program.
extern const char* const kLexerModuleFromPrefix;  // "lib/vekpage/vekpage-lexer.so"

// The module for the program at `program_path` (an absolute path with its
// links resolved, as /proc/self/exe gives it): kLexerModuleFromPrefix under
// the program's prefix, which is the parent of the program's folder (bin/),
// or, for a program in the window's folder (libexec/vekpage/), the folder
// above that. The build tree keeps the same layout (build/bin,
// build/libexec/vekpage, build/lib/vekpage), so the tests' programs find the
// module of their build.
std::string LexerModuleFor(const std::string& program_path);

// Loads the module `file` (again, if it is loaded already: the same table)
// and returns its table. Raises ELexer("Cannot load the highlighting module
// FILE: REASON"), REASON being dlerror()'s without its leading "FILE: ",
// when it cannot be loaded or lacks kLexerModuleEntry; REASON is "damaged"
// for an object of the program's kind whose headers, segments or section
// table reach past its end (a cut file, which the loader would fault on),
// "not a regular file" for a device or FIFO. Thread-safe.
const LexerModule& LoadLexerModule(const std::string& file);

// The module of the running program (LexerModuleFor of /proc/self/exe),
// loaded at the first call (thread-safe, once) and kept for the life of the
// process. When it cannot be loaded, every call raises the ELexer of
// LoadLexerModule (or ELexer("Cannot load the highlighting module: cannot
// find the program's own file: REASON")). The functions of lexer.h call it
// for languages not of ours.
const LexerModule& TheLexerModule();

// True once TheLexerModule has been called (loaded or not): for tests that
// check that a run of our languages leaves it alone.
bool LexerModuleWasAskedFor();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_LEXER_MODULE_H_

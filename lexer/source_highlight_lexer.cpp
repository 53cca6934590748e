// The lexers of GNU source-highlight's library: its language definitions are
// turned into highlight states once per process, and each line is run through
// its SourceHighlighter, whose formatters hand every piece of text and its
// element name to us. This file is the highlighting module (lexer_module.h),
// a shared object of its own: everything here is internal to it but its
// entry point and the two Boost.Regex functions at the end.

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/highlightrule.h>
#include <srchilite/highlightstate.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/languageinfer.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>
#include <unistd.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/regex/config.hpp>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "lexer/lexer.h"
#include "lexer/lexer_module.h"
#include "text/utf8.h"

namespace vekpage {

namespace {

// Names of ours for Pascal that the library's map lacks: Delphi's project and
// package files, Free Pascal's units and Lazarus programs.
constexpr const char* kPascalNames[] = {"delphi", "dpk", "dpr", "lpr", "pp"};
// Every name of Pascal, the map's own included, takes our definition of
// Delphi (share/vekpage/delphi.lang beside the program's folder) when it is
// there, else the library's pascal.lang.
constexpr const char* kMapPascalNames[] = {"pas", "pascal"};
constexpr char kPascalDefinition[] = "pascal.lang";
constexpr char kDelphiDefinition[] = "delphi.lang";

// Our definition of Delphi: share/vekpage/delphi.lang under the prefix of
// the running program, which is bin/vekpage or libexec/vekpage/vekpage-window
// (in the build tree as once installed). Empty when it is not there.
std::string OwnDelphiDefinition() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  for (int up = 0; up < 3; ++up) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    path.resize(slash);
    const std::string candidate = path + "/share/vekpage/" + kDelphiDefinition;
    if (up > 0 && ::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return {};
}

bool IsPascalName(const std::string& name) {
  for (const char* pascal : kPascalNames) {
    if (name == pascal) return true;
  }
  for (const char* pascal : kMapPascalNames) {
    if (name == pascal) return true;
  }
  return false;
}

// The library searches the rest of the line once per rule and token, so a
// line's time grows with the square of its length (16 KiB take seconds). A
// long line is therefore lexed in pieces of at most kPieceBytes, each as a
// line of its own, cut after a blank where one is near the end of the piece;
// a construct that ends with its line (a // comment) then ends with its piece
// too, far to the right of any column that reaches the paper. Past
// kMaxLexedBytes the rest of a line is not lexed at all.
constexpr std::size_t kPieceBytes = 512;
constexpr std::size_t kMaxLexedBytes = 16 * 1024;

// The length of the next piece of `rest`.
std::size_t PieceLength(std::string_view rest) {
  if (rest.size() <= kPieceBytes) return rest.size();
  for (std::size_t i = kPieceBytes; i > kPieceBytes / 2; --i) {
    if (rest[i - 1] == ' ' || rest[i - 1] == '\t') return i;
  }
  return BackToCharStart(rest, kPieceBytes, kPieceBytes / 2);
}

// Pieces longer than this that the library gives up on are lexed again in
// halves (see SourceHighlightLexer::LexPiece).
constexpr std::size_t kLeastRetried = 64;

// Where to halve a piece that could not be lexed whole: after a blank in its
// middle half, else in the middle, not inside a UTF-8 sequence.
std::size_t HalfLength(std::string_view piece) {
  const std::size_t middle = piece.size() / 2;
  for (std::size_t d = 0; d < piece.size() / 4; ++d) {
    for (const std::size_t i : {middle + d, middle - d}) {
      if (piece[i - 1] == ' ' || piece[i - 1] == '\t') return i;
    }
  }
  return BackToCharStart(piece, middle, 1);
}

TokenKind KindOfElement(const std::string& element) {
  static const std::map<std::string, TokenKind> kKinds = {
      {"keyword", TokenKind::kKeyword},      {"type", TokenKind::kType},
      {"comment", TokenKind::kComment},      {"todo", TokenKind::kComment},
      {"string", TokenKind::kString},        {"specialchar", TokenKind::kString},
      {"regexp", TokenKind::kString},        {"number", TokenKind::kNumber},
      {"preproc", TokenKind::kPreprocessor},
  };
  const auto it = kKinds.find(element);
  return it == kKinds.end() ? TokenKind::kPlain : it->second;
}

// What a person calls the language of a definition of the library; a
// definition not in the table goes by its file's stem.
std::string HumanNameOf(const std::string& definition) {
  static const std::map<std::string, std::string> kHumanNames = {
      {"ada.lang", "Ada"},
      {"applescript.lang", "AppleScript"},
      {"asm.lang", "Assembler"},
      {"awk.lang", "AWK"},
      {"bat.lang", "Batch (DOS)"},
      {"bib.lang", "BibTeX"},
      {"bison.lang", "Bison/Yacc"},
      {"c.lang", "C"},
      {"caml.lang", "OCaml"},
      {"changelog.lang", "ChangeLog"},
      {"clipper.lang", "Clipper"},
      {"cobol.lang", "COBOL"},
      {"coffeescript.lang", "CoffeeScript"},
      {"conf.lang", "Configuration file"},
      {"cpp.lang", "C++"},
      {"csharp.lang", "C#"},
      {"css.lang", "CSS"},
      {"d.lang", "D"},
      {"desktop.lang", "Desktop entry/INI"},
      {"diff.lang", "Diff"},
      {"erlang.lang", "Erlang"},
      {"errors.lang", "Compiler errors"},
      {"feature.lang", "Cucumber feature"},
      {"fixed-fortran.lang", "Fortran (fixed form)"},
      {"flex.lang", "Flex/Lex"},
      {"fortran.lang", "Fortran"},
      {"glsl.lang", "GLSL"},
      {"go.lang", "Go"},
      {"groovy.lang", "Groovy"},
      {"haskell.lang", "Haskell"},
      {"haskell_literate.lang", "Haskell (literate)"},
      {"haxe.lang", "Haxe"},
      {"html.lang", "HTML"},
      {"ipxe.lang", "iPXE script"},
      {"islisp.lang", "ISLisp"},
      {"java.lang", "Java"},
      {"javalog.lang", "Java log"},
      {"javascript.lang", "JavaScript"},
      {"json.lang", "JSON"},
      {"langdef.lang", "Language definition"},
      {"latex.lang", "LaTeX"},
      {"ldap.lang", "LDAP/LDIF"},
      {"lilypond.lang", "LilyPond"},
      {"lisp.lang", "Lisp"},
      {"log.lang", "Log/syslog"},
      {"logtalk.lang", "Logtalk"},
      {"lsm.lang", "Linux Software Map"},
      {"lua.lang", "Lua"},
      {"m4.lang", "M4/Autoconf"},
      {"makefile.lang", "Makefile"},
      {"manifest.lang", "Manifest"},
      {"nohilite.lang", "Plain text"},
      {"opa.lang", "Opa"},
      {"outlang.lang", "Output definition"},
      {"oz.lang", "Oz"},
      {"pascal.lang", "Pascal/Delphi"},
      {"pc.lang", "pkg-config"},
      {"perl.lang", "Perl"},
      {"php.lang", "PHP"},
      {"po.lang", "Gettext PO"},
      {"postscript.lang", "PostScript"},
      {"prolog.lang", "Prolog"},
      {"properties.lang", "Java properties"},
      {"proto.lang", "Protocol Buffers"},
      {"python.lang", "Python"},
      {"r.lang", "R"},
      {"ruby.lang", "Ruby"},
      {"rust.lang", "Rust"},
      {"s.lang", "S"},
      {"scala.lang", "Scala"},
      {"scheme.lang", "Scheme"},
      {"sh.lang", "Shell"},
      {"slang.lang", "S-Lang"},
      {"sml.lang", "Standard ML"},
      {"spec.lang", "RPM spec"},
      {"sql.lang", "SQL"},
      {"style.lang", "Style definition"},
      {"tcl.lang", "Tcl/Tk"},
      {"texinfo.lang", "Texinfo"},
      {"tml.lang", "TML"},
      {"upc.lang", "UPC"},
      {"vala.lang", "Vala"},
      {"vbscript.lang", "VBScript"},
      {"vim.lang", "Vim script"},
      {"xml.lang", "XML"},
      {"xorg.lang", "X.Org configuration"},
      {"zsh.lang", "Zsh"},
  };
  const std::size_t slash = definition.rfind('/');
  const std::string file = slash == std::string::npos ? definition : definition.substr(slash + 1);
  if (file == kDelphiDefinition) return "Pascal/Delphi";
  const auto it = kHumanNames.find(file);
  return it != kHumanNames.end() ? it->second : file.substr(0, file.rfind('.'));
}

// The library's map of names to definitions, its definitions, and the states
// built from them, shared by every lexer of the process. The library's
// objects are not thread-safe, so every use goes through the mutex.
class Catalog {
 public:
  static Catalog& Get() {
    static Catalog catalog;
    return catalog;
  }

  std::vector<std::string> Names() {
    std::lock_guard lock(mutex_);
    Open();
    std::set<std::string> names = map_->getLangNames();
    for (const char* name : kPascalNames) names.insert(name);
    // Every definition also answers to its own stem ("rust.lang": rust).
    for (const std::string& definition : map_->getMappedFileNames()) {
      names.insert(Stem(definition));
    }
    return {names.begin(), names.end()};
  }

  // The library's languages, one per definition, with every name that gives
  // it; the files are the names too, as a file's extension takes any of
  // them.
  std::vector<LanguageInfo> Languages() {
    std::lock_guard lock(mutex_);
    Open();
    std::set<std::string> names(kPascalNames, kPascalNames + std::size(kPascalNames));
    for (auto it = map_->begin(); it != map_->end(); ++it) names.insert(it->first);
    for (const std::string& definition : map_->getMappedFileNames()) {
      names.insert(Stem(definition));
    }
    std::map<std::string, LanguageInfo> by_definition;
    for (const std::string& name : names) {
      const std::string definition = DefinitionOfLocked(name);
      if (definition.empty()) continue;
      LanguageInfo& language = by_definition[definition];
      if (language.human_name.empty()) {
        language.human_name = HumanNameOf(definition);
        language.lexer = "source-highlight";
      }
      language.names.push_back(name);
      language.files.push_back("*." + name);
    }
    std::vector<LanguageInfo> languages;
    for (auto& [definition, language] : by_definition) languages.push_back(std::move(language));
    return languages;
  }

  // The definition file for a language name; empty when unknown.
  std::string DefinitionOf(const std::string& name) {
    std::lock_guard lock(mutex_);
    Open();
    return DefinitionOfLocked(name);
  }

  // The definition file for a file name by its extension or base name.
  std::string DefinitionOfFileName(const std::string& file_name) {
    std::lock_guard lock(mutex_);
    Open();
    const std::size_t slash = file_name.rfind('/');
    const std::string base =
        slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    if (base.empty()) return {};
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < base.size()) {
      const std::string ext = base.substr(dot + 1);
      std::string found = DefinitionOfLocked(ext);
      if (found.empty()) found = DefinitionOfLocked(Lower(ext));
      return found;
    }
    if (dot != std::string::npos) return {};
    std::string found = DefinitionOfLocked(base);
    if (found.empty()) found = DefinitionOfLocked(Lower(base));
    return found;
  }

  // A name that stands for `definition`: its own stem when that is a name
  // ("cpp.lang": cpp), else the first name of the map that gives it.
  std::string NameOfDefinition(const std::string& definition) {
    std::lock_guard lock(mutex_);
    Open();
    if (definition == DefinitionOfLocked("pascal")) return "pascal";
    const std::string stem = Stem(definition);
    if (DefinitionOfLocked(stem) == definition) return stem;
    for (auto it = map_->begin(); it != map_->end(); ++it) {
      if (it->second == definition) return it->first;
    }
    return {};
  }

  // The name that the library infers from a first line ("#!/bin/bash": bash).
  std::string InferFromFirstLine(std::string_view first_line) {
    std::lock_guard lock(mutex_);
    std::istringstream stream{std::string(first_line) + "\n"};
    srchilite::LanguageInfer infer;
    return infer.infer(stream);
  }

  struct Definition {
    srchilite::HighlightStatePtr main_state;
    bool parallel = false;
  };

  Definition Load(const std::string& definition) {
    std::lock_guard lock(mutex_);
    Open();
    const auto it = loaded_.find(definition);
    if (it != loaded_.end()) return it->second;
    Definition loaded;
    // Ours are named by their whole path, the library's by their file name.
    const bool own = definition.front() == '/';
    const std::string dir = own ? definition.substr(0, definition.rfind('/')) : data_dir_;
    const std::string file =
        own ? definition.substr(definition.rfind('/') + 1) : definition;
    try {
      loaded.main_state = manager_.getHighlightState(dir, file);
    } catch (const std::exception& e) {
      throw ELexer("Cannot load the highlighting definition " + dir + "/" + file + ": " +
                   e.what());
    }
    loaded.parallel = !NeedsReplacement(loaded.main_state);
    loaded_.emplace(definition, loaded);
    return loaded;
  }

 private:
  void Open() {
    if (map_) return;
    try {
      data_dir_ = srchilite::Settings::retrieveDataDir();
      auto map = std::make_unique<srchilite::LangMap>(data_dir_, "lang.map");
      map->open();
      map_ = std::move(map);
      const std::string delphi = OwnDelphiDefinition();
      if (!delphi.empty()) pascal_ = delphi;
    } catch (const std::exception& e) {
      throw ELexer("Cannot read the highlighting languages from " + data_dir_ +
                   "/lang.map: " + e.what());
    }
  }

  std::string DefinitionOfLocked(const std::string& name) {
    if (IsPascalName(name)) return pascal_;
    // getFileName would add an empty entry for every unknown name.
    for (auto it = map_->begin(); it != map_->end(); ++it) {
      if (it->first == name) return it->second;
    }
    for (auto it = map_->begin(); it != map_->end(); ++it) {
      if (Stem(it->second) == name) return it->second;
    }
    return {};
  }

  static std::string Stem(const std::string& definition) {
    return definition.substr(0, definition.rfind('.'));
  }

  static std::string Lower(std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  // True when some state of the definition is made while lexing, by putting
  // the text that opened it into the rules that end it (a here-document's
  // word). The library numbers every state it makes from one counter that
  // nothing guards, so such a language lexes on one thread only.
  static bool NeedsReplacement(const srchilite::HighlightStatePtr& main_state) {
    std::unordered_set<const srchilite::HighlightState*> seen;
    std::vector<srchilite::HighlightStatePtr> todo{main_state};
    while (!todo.empty()) {
      const srchilite::HighlightStatePtr state = todo.back();
      todo.pop_back();
      if (!state || !seen.insert(state.get()).second) continue;
      if (state->getNeedsReferenceReplacement()) return true;
      for (const srchilite::HighlightRulePtr& rule : state->getRuleList()) {
        if (rule->getNeedsReferenceReplacement()) return true;
        todo.push_back(rule->getNextState());
      }
    }
    return false;
  }

  std::mutex mutex_;
  std::string data_dir_;
  std::string pascal_ = kPascalDefinition;
  std::unique_ptr<srchilite::LangMap> map_;
  srchilite::RegexRuleFactory rule_factory_;
  srchilite::LangDefManager manager_{&rule_factory_};
  std::map<std::string, Definition> loaded_;
};

// The library's state between lines: the state it is in and the stack of the
// states it will go back to.
class HighlighterState : public LexerState::Data {
 public:
  HighlighterState(srchilite::HighlightStatePtr current,
                   const srchilite::HighlightStateStack& stack)
      : current_(std::move(current)), stack_(stack) {}

  bool SameAs(const Data& other) const override {
    const auto* state = dynamic_cast<const HighlighterState*>(&other);
    return state != nullptr && state->current_ == current_ && state->stack_ == stack_;
  }

  const srchilite::HighlightStatePtr& current() const { return current_; }
  const srchilite::HighlightStateStack& stack() const { return stack_; }

 private:
  srchilite::HighlightStatePtr current_;
  srchilite::HighlightStateStack stack_;
};

// Where the formatters of one lexer put the current line's runs.
struct LineTokens {
  std::vector<Token>* tokens = nullptr;
  std::size_t pos = 0;  // bytes of the line handed out so far
  std::size_t size = 0;
  bool discard = false;  // text handed out is dropped

  void Add(TokenKind kind, std::size_t length) {
    if (discard) return;
    const std::size_t begin = pos;
    pos = std::min(size, pos + length);
    if (kind == TokenKind::kPlain || pos == begin) return;
    if (!tokens->empty() && tokens->back().kind == kind && tokens->back().end == begin) {
      tokens->back().end = static_cast<std::uint32_t>(pos);
      return;
    }
    tokens->push_back(
        {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(pos), kind});
  }
};

class KindFormatter : public srchilite::Formatter {
 public:
  KindFormatter(TokenKind kind, LineTokens& line) : kind_(kind), line_(line) {}
  void format(const std::string& text, const srchilite::FormatterParams*) override {
    line_.Add(kind_, text.size());
  }

 private:
  TokenKind kind_;
  LineTokens& line_;
};

class SourceHighlightLexer : public Lexer {
 public:
  SourceHighlightLexer(std::string definition, const Catalog::Definition& loaded)
      : definition_(std::move(definition)),
        parallel_(loaded.parallel),
        highlighter_(loaded.main_state),
        formatters_(
            srchilite::FormatterPtr(new KindFormatter(TokenKind::kPlain, line_))) {
    for (const char* element : {"keyword", "type", "comment", "todo", "string",
                                "specialchar", "regexp", "number", "preproc"}) {
      formatters_.addFormatter(element, srchilite::FormatterPtr(new KindFormatter(
                                            KindOfElement(element), line_)));
    }
    highlighter_.setFormatterManager(&formatters_);
    highlighter_.setFormatterParams(&params_);
    // Joins neighbouring text of one element before it reaches a formatter.
    highlighter_.setOptimize(true);
  }

  void Restart() override {
    highlighter_.setCurrentState(highlighter_.getMainState());
    highlighter_.clearStateStack();
  }

  LexerState SaveState() const override {
    auto& highlighter = const_cast<srchilite::SourceHighlighter&>(highlighter_);
    return LexerState(std::make_shared<HighlighterState>(highlighter.getCurrentState(),
                                                         *highlighter.getStateStack()));
  }

  void RestoreState(const LexerState& state) override {
    const auto* data = dynamic_cast<const HighlighterState*>(state.data());
    if (data == nullptr) {
      Restart();
      return;
    }
    highlighter_.setCurrentState(data->current());
    highlighter_.setStateStack(
        boost::make_shared<srchilite::HighlightStateStack>(data->stack()));
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    tokens.clear();
    line_.tokens = &tokens;
    const std::string_view lexed = line.substr(0, kMaxLexedBytes);
    std::size_t begin = 0;
    do {
      const std::size_t length = PieceLength(lexed.substr(begin));
      LexPiece(lexed, begin, length, tokens);
      begin += length;
    } while (begin < lexed.size());
    line_.tokens = nullptr;
  }

  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<SourceHighlightLexer>(definition_,
                                                  Catalog::Get().Load(definition_));
  }

  bool LexesInParallel() const override { return parallel_; }

 private:
  // Lexes bytes [begin, begin + length) of `lexed` as a line of its own. A
  // regular expression of the library may give up on a long stretch without
  // a break (boost's complexity limit: a few hundred letters of one word can
  // do it); the piece is then lexed again from the state before it, in two
  // halves, so that one long word does not leave its whole line plain. A
  // piece of kLeastRetried bytes or less keeps what was handed out before
  // the failure, the rest of it plain.
  void LexPiece(std::string_view lexed, std::size_t begin, std::size_t length,
                std::vector<Token>& tokens) {
    const bool retry = length > kLeastRetried;
    srchilite::HighlightStatePtr state;
    srchilite::HighlightStateStack stack;
    const std::size_t kept = tokens.size();
    const std::uint32_t kept_end = kept > 0 ? tokens.back().end : 0;
    if (retry) {
      // Copied only for a piece that may need it: most lines are short.
      state = highlighter_.getCurrentState();
      stack = *highlighter_.getStateStack();
    }
    text_.assign(lexed.data() + begin, length);
    line_.pos = begin;
    line_.size = begin + length;
    try {
      highlighter_.highlightParagraph(text_);
      return;
    } catch (const std::exception&) {
    }
    // What the library held back of the failed piece comes out with the next
    // text it is given: an empty one, and dropped.
    line_.discard = true;
    try {
      highlighter_.highlightParagraph(std::string());
    } catch (const std::exception&) {
    }
    line_.discard = false;
    if (!retry) return;
    tokens.resize(kept);
    if (kept > 0) tokens.back().end = kept_end;
    highlighter_.setCurrentState(state);
    highlighter_.setStateStack(boost::make_shared<srchilite::HighlightStateStack>(stack));
    const std::size_t half = HalfLength(lexed.substr(begin, length));
    LexPiece(lexed, begin, half, tokens);
    LexPiece(lexed, begin + half, length - half, tokens);
  }

  std::string definition_;
  bool parallel_;
  LineTokens line_;
  std::string text_;
  srchilite::FormatterParams params_;
  srchilite::SourceHighlighter highlighter_;
  srchilite::FormatterManager formatters_;
};

std::vector<std::string> ModuleLanguageNames() { return Catalog::Get().Names(); }

std::vector<LanguageInfo> ModuleLanguages() { return Catalog::Get().Languages(); }

bool ModuleIsLanguageName(const std::string& name) {
  return !Catalog::Get().DefinitionOf(name).empty();
}

bool ModuleNameGivesLanguage(const std::string& file_name) {
  return !Catalog::Get().DefinitionOfFileName(file_name).empty();
}

std::string ModuleLanguageForFile(const std::string& file_name,
                                  std::string_view first_line) {
  Catalog& catalog = Catalog::Get();
  const std::string definition = catalog.DefinitionOfFileName(file_name);
  if (!definition.empty()) return catalog.NameOfDefinition(definition);
  std::string inferred = catalog.InferFromFirstLine(first_line);
  if (inferred.empty()) return {};
  if (!catalog.DefinitionOf(inferred).empty()) return inferred;
  // "python3", "perl5.36": the interpreter's version goes.
  while (!inferred.empty() &&
         (std::isdigit(static_cast<unsigned char>(inferred.back())) ||
          inferred.back() == '.')) {
    inferred.pop_back();
  }
  if (!inferred.empty() && !catalog.DefinitionOf(inferred).empty()) return inferred;
  return {};
}

std::unique_ptr<Lexer> ModuleMakeLexer(const std::string& language) {
  Catalog& catalog = Catalog::Get();
  const std::string definition = catalog.DefinitionOf(language);
  if (definition.empty()) {
    throw std::invalid_argument("Unknown highlighting language: " + language);
  }
  return std::make_unique<SourceHighlightLexer>(definition, catalog.Load(definition));
}

}  // namespace

extern "C" const LexerModule* vekpage_lexer_module_2() {
  static constexpr LexerModule kModule = {
      .language_names = ModuleLanguageNames,
      .languages = ModuleLanguages,
      .is_language_name = ModuleIsLanguageName,
      .language_for_file = ModuleLanguageForFile,
      .name_gives_language = ModuleNameGivesLanguage,
      .make_lexer = ModuleMakeLexer,
  };
  return &kModule;
}

}  // namespace vekpage

// Every match of a Boost.Regex expression takes a block of memory for its
// backtracking stack from one process-wide cache of 16 blocks and gives it
// back afterwards. Lexing on several threads, every thread then works on the
// same few cache lines with atomic exchanges, and the lexers end up running
// one at a time (a profile shows more than 40 % of the time in the cache's
// two functions with four threads). These definitions take the place of the
// library's: each thread keeps its own blocks. The highlighting library calls
// them through the dynamic linker, which looks in the program (that has
// none) and then in the module's own libraries, the module first; they are
// therefore the module's exported symbols beside its entry point.
// The blocks are those of the library's cache, ::operator new of
// BOOST_REGEX_BLOCKSIZE bytes, so a block taken from either cache may go back
// to the other.

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {

namespace {

class ThreadBlocks {
 public:
  ~ThreadBlocks() {
    for (std::size_t i = 0; i < count_; ++i) ::operator delete(blocks_[i]);
  }
  void* Get() {
    if (count_ > 0) return blocks_[--count_];
    return ::operator new(BOOST_REGEX_BLOCKSIZE);
  }
  void Put(void* block) {
    if (count_ < kMaxBlocks) {
      blocks_[count_++] = block;
    } else {
      ::operator delete(block);
    }
  }

 private:
  static constexpr std::size_t kMaxBlocks = 16;
  void* blocks_[kMaxBlocks] = {};
  std::size_t count_ = 0;
};

thread_local ThreadBlocks thread_blocks;

}  // namespace

BOOST_SYMBOL_VISIBLE void* BOOST_REGEX_CALL get_mem_block() {
  return thread_blocks.Get();
}

BOOST_SYMBOL_VISIBLE void BOOST_REGEX_CALL put_mem_block(void* block) {
  thread_blocks.Put(block);
}

}  // namespace BOOST_REGEX_DETAIL_NS
}  // namespace boost

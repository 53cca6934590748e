// The lexers of GNU source-highlight's library: its language definitions are
// turned into highlight states once per process, and each line is run through
// its SourceHighlighter, whose formatters hand every piece of text and its
// element name to us. This file is the highlighting module (lexer_module.h),
// a shared object of its own: everything here is internal to it but its
// entry point and the two Boost.Regex functions of boost_regex_blocks.cpp.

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
#include "lexer/source_highlight_catalog.h"
#include "text/utf8.h"

namespace vekpage {

namespace {

using source_highlight::Catalog;
using source_highlight::HumanNameOf;
using source_highlight::IsPascalName;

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

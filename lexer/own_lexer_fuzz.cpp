// libFuzzer target for our own lexers: the first byte picks the language,
// the rest is lines of any bytes. Every line must give well-formed runs, and
// lex alike from its saved state on another lexer; anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "lexer/own_languages.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto languages = vekpage::OwnLanguages();
  const vekpage::OwnLanguage& language = languages[data[0] % languages.size()];
  std::unique_ptr<vekpage::Lexer> lexer = language.make();
  std::unique_ptr<vekpage::Lexer> other = lexer->NewLexer();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<vekpage::Token> tokens;
  std::vector<vekpage::Token> again;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    const vekpage::LexerState before = lexer->SaveState();
    lexer->LexLine(line, tokens);
    std::uint32_t last_end = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const vekpage::Token& token = tokens[i];
      Check(token.kind != vekpage::TokenKind::kPlain);
      Check(token.begin < token.end && token.end <= line.size() && token.begin >= last_end);
      Check(i == 0 || tokens[i - 1].end != token.begin || tokens[i - 1].kind != token.kind);
      last_end = token.end;
    }
    other->RestoreState(before);
    other->LexLine(line, again);
    Check(again == tokens);
    Check(other->SaveState().SameAs(lexer->SaveState()));
    begin = end + 1;
  }
  return 0;
}

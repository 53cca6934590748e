#include "print/lex_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lexer/fake_lexer.h"
#include "os/thread_budget.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::TempDir;

// Comments that run across the starts of pages of 4 lines, keywords and
// strings between: `lines` lines.
std::string Text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += i % 7 == 2   ? "{ opens " + std::to_string(i) + "\n"
            : i % 7 == 5 ? "closes } BEGIN 'x' " + std::to_string(i) + "\n"
                         : "A " + std::to_string(i) + " END\n";
  }
  return text;
}

// Each line's tokens and each page's start state (as SameAs sees it) from a
// lexer driven on this thread.
struct Lexed {
  std::vector<std::vector<Token>> lines;
  std::vector<bool> page_in_comment;
};
Lexed LexHere(const std::string& text, int lines_per_page) {
  Lexed lexed;
  FakeLexer lexer;
  const LexerState fresh = lexer.SaveState();
  std::size_t begin = 0;
  for (int row = 0; begin < text.size(); ++row) {
    if (row % lines_per_page == 0)
      lexed.page_in_comment.push_back(!lexer.SaveState().SameAs(fresh));
    const std::size_t end = text.find('\n', begin);
    lexed.lines.emplace_back();
    lexer.LexLine(std::string_view(text).substr(begin, end - begin), lexed.lines.back());
    begin = end + 1;
  }
  return lexed;
}

std::vector<Token> Tokens(std::span<const Token> runs) {
  return {runs.begin(), runs.end()};
}

TEST(LexStreamTest, GivesEveryPageAsOneThreadLexesIt) {
  TempDir dir;
  const std::string text = Text(103);
  const std::string path = dir.Write("a.pas", text);
  const Lexed expected = LexHere(text, 4);
  auto log = std::make_shared<FakeLexerLog>();
  FakeLexer lexer(log, true, true);
  LexStream stream;
  stream.Start(
      path, lexer, 4, [](int) { return true; }, {}, true);
  const LexerState fresh = FakeLexer().SaveState();
  std::size_t line = 0;
  for (int page = 1; page <= 26; ++page) {
    SCOPED_TRACE(page);
    const StreamedPage* lexed = stream.Take(page);
    ASSERT_NE(lexed, nullptr);
    EXPECT_EQ(lexed->page, page);
    EXPECT_TRUE(lexed->lexed);
    EXPECT_EQ(!lexed->start.SameAs(fresh),
              expected.page_in_comment[static_cast<std::size_t>(page - 1)]);
    ASSERT_EQ(lexed->sizes.size(), page < 26 ? 4u : 3u);
    for (std::size_t i = 0; i < lexed->sizes.size(); ++i, ++line)
      EXPECT_EQ(Tokens(lexed->Line(i)), expected.lines[line]) << line;
  }
  EXPECT_EQ(stream.Take(27), nullptr);
  EXPECT_EQ(log->lines, 103);
  EXPECT_EQ(log->lines_elsewhere, 103);
}

// Pages left out of the plan keep no tokens, but are lexed for the state
// they pass on; with the states of an earlier pass only the plan's pages
// are lexed, each from its own state.
TEST(LexStreamTest, LexesOnlyWhatThePlanNeeds) {
  TempDir dir;
  const std::string text = Text(40);
  const std::string path = dir.Write("a.pas", text);
  const Lexed expected = LexHere(text, 4);
  const auto odd = [](int page) { return page % 2 == 1; };
  auto log = std::make_shared<FakeLexerLog>();
  FakeLexer lexer(log, true, true);
  LexStream stream;
  std::vector<LexerState> states;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    log->lines = 0;
    stream.Start(path, lexer, 4, odd, pass == 0 ? std::vector<LexerState>{} : states,
                 true);
    for (int page = 1; page <= 10; ++page) {
      SCOPED_TRACE(page);
      const StreamedPage* lexed = stream.Take(page);
      ASSERT_NE(lexed, nullptr);
      if (pass == 0) states.push_back(lexed->start);
      ASSERT_EQ(lexed->lexed, odd(page));
      EXPECT_EQ(lexed->sizes.size(), 4u);
      if (!lexed->lexed) continue;
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Tokens(lexed->Line(i)),
                  expected.lines[static_cast<std::size_t>(page - 1) * 4 + i]);
      }
    }
    EXPECT_EQ(stream.Take(11), nullptr);
    EXPECT_EQ(log->lines, pass == 0 ? 40 : 20);
  }
}

// One thread serves file after file, a file stopped part-way included, and
// gives its place of the thread budget back at the end.
TEST(LexStreamTest, OneThreadForFileAfterFile) {
  TempDir dir;
  const int in_use = ThreadBudget::Shared().InUse();
  {
    FakeLexer lexer(nullptr, true, true);
    LexStream stream;
    for (int i = 0; i < 20; ++i) {
      const std::string text = Text(10 + i);
      const std::string path = dir.Write("f" + std::to_string(i) + ".pas", text);
      stream.Start(
          path, lexer, 4, [](int) { return true; }, {}, true);
      EXPECT_EQ(ThreadBudget::Shared().InUse(), in_use + 1);
      const Lexed expected = LexHere(text, 4);
      const int pages = i % 3 == 0 ? 1 : (10 + i + 3) / 4;
      for (int page = 1; page <= pages; ++page) {
        const StreamedPage* lexed = stream.Take(page);
        ASSERT_NE(lexed, nullptr);
        EXPECT_EQ(Tokens(lexed->Line(0)),
                  expected.lines[static_cast<std::size_t>(page - 1) * 4]);
      }
      if (i % 3 != 0) {
        EXPECT_EQ(stream.Take(pages + 1), nullptr);
      }
    }
    stream.Finish();
    EXPECT_EQ(stream.Take(1), nullptr);
  }
  EXPECT_EQ(ThreadBudget::Shared().InUse(), in_use);
}

// Files queued are lexed in turn, each once, and a Start of the file queued
// next takes it as lexed; another file started is lexed before them.
TEST(LexStreamTest, QueuedFilesAreTakenAsLexed) {
  TempDir dir;
  auto log = std::make_shared<FakeLexerLog>();
  FakeLexer lexer(log, true, true);
  LexStream stream;
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  for (int i = 0; i < 12; ++i) {
    texts.push_back(Text(5 + 3 * i));
    paths.push_back(dir.Write("f" + std::to_string(i) + ".pas", texts.back()));
  }
  int lines = 0;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    if (i == 0) {
      for (int k = 1; k < 12; ++k) stream.Queue(paths[k], lexer, 4, true);
      EXPECT_FALSE(stream.QueuedNext(paths[0], 4));
    } else {
      EXPECT_TRUE(stream.QueuedNext(paths[i], 4));
      EXPECT_FALSE(stream.QueuedNext(paths[i], 5));
    }
    stream.Start(
        paths[i], lexer, 4, [](int) { return true; }, {}, true);
    if (i + 1 < 12) {
      EXPECT_TRUE(stream.QueuedNext(paths[i + 1], 4));
    }
    const Lexed expected = LexHere(texts[i], 4);
    const int pages = static_cast<int>(expected.page_in_comment.size());
    for (int page = 1; page <= pages; ++page) {
      const StreamedPage* lexed = stream.Take(page);
      ASSERT_NE(lexed, nullptr);
      for (std::size_t k = 0; k < lexed->sizes.size(); ++k) {
        EXPECT_EQ(Tokens(lexed->Line(k)),
                  expected.lines[static_cast<std::size_t>(page - 1) * 4 + k]);
      }
    }
    EXPECT_EQ(stream.Take(pages + 1), nullptr);
    stream.Finish();
    lines += 5 + 3 * i;
  }
  // The queued files before the first one started are lexed again after it,
  // at most: 11 files of 4 pages would fill the ring 2.75 times.
  EXPECT_GE(log->lines, lines);
  EXPECT_LE(log->lines, lines + 16 * 4);
}

// The first line reads as the pass prints it, without a byte-order mark;
// a file that cannot be read gives no page.
TEST(LexStreamTest, AByteOrderMarkAndAMissingFile) {
  TempDir dir;
  const std::string path = dir.Write("a.pas", "\xEF\xBB\xBF{ a }\nBEGIN\n");
  FakeLexer lexer(nullptr, true, true);
  LexStream stream;
  stream.Start(
      path, lexer, 4, [](int) { return true; }, {}, true);
  const StreamedPage* lexed = stream.Take(1);
  ASSERT_NE(lexed, nullptr);
  EXPECT_EQ(lexed->sizes, (std::vector<std::uint32_t>{5, 5}));
  EXPECT_EQ(Tokens(lexed->Line(0)), (std::vector<Token>{{0, 5, TokenKind::kComment}}));
  EXPECT_EQ(Tokens(lexed->Line(1)), (std::vector<Token>{{0, 5, TokenKind::kKeyword}}));
  stream.Start(
      dir / "missing.pas", lexer, 4, [](int) { return true; }, {}, true);
  EXPECT_EQ(stream.Take(1), nullptr);
}

// With no place in the thread budget nothing is started, now or later.
TEST(LexStreamTest, NoPlaceInTheBudget) {
  TempDir dir;
  const std::string path = dir.Write("a.pas", "BEGIN\n");
  const ScopedThreadLimit limit(ThreadBudget::Shared().InUse());
  FakeLexer lexer(nullptr, true, true);
  LexStream stream;
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(stream.Start(
                     path, lexer, 4, [](int) { return true; }, {}, true),
                 std::system_error);
  }
  EXPECT_EQ(stream.Take(1), nullptr);
}

// The threads beside the pass open the file by its name again: they read
// only a regular file and, given its identity, only the file the run
// checked, not a FIFO or another file put in its place since.
TEST(LexStreamTest, OnlyTheFileTheRunCheckedIsRead) {
  TempDir dir;
  const std::string path = dir.Write("a.pas", "BEGIN\n");
  struct stat checked {};
  ASSERT_EQ(::stat(path.c_str(), &checked), 0);
  const FileIdentity identity = FileIdentity::Of(checked);
  const std::string fifo = dir / "fifo.pas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string swapped = dir / "swapped.pas";
  const std::string other = dir.Write("other.pas", "END\n");
  ASSERT_EQ(::link(path.c_str(), swapped.c_str()), 0);
  ASSERT_EQ(::rename(other.c_str(), swapped.c_str()), 0);
  const struct {
    std::string path;
    std::optional<FileIdentity> identity;
    bool read;
  } kCases[] = {
      {path, identity, true},
      {path, std::nullopt, true},
      {swapped, std::nullopt, true},
      {swapped, identity, false},
      {fifo, std::nullopt, false},
  };
  FakeLexer lexer(nullptr, true, true);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path + (c.identity ? " as checked" : ""));
    LexStream stream;
    stream.Start(
        c.path, lexer, 4, [](int) { return true; }, {}, true, c.identity);
    EXPECT_EQ(stream.Take(1) != nullptr, c.read);
    LexAhead ahead(
        c.path, lexer, 4, [](int) { return true; }, {}, 1, true, c.identity);
    EXPECT_EQ(ahead.Take(1) != nullptr, c.read);
  }
}

}  // namespace
}  // namespace vekpage

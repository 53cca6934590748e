// Guide words and line links on the pages of a pass.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "device/recording_device.h"
#include "print/date_stamp.h"
#include "print/file_pass.h"
#include "print/test_support.h"

namespace vekpage {
namespace {

using test_support::Geometry;
using test_support::kDefaultStamp;
using test_support::NumberedLines;
using test_support::TempDir;
using test_support::Text;
using test_support::WriteDatedFile;

Definition Def(std::string name, long long line, long long end) {
  return Definition{std::move(name), "function", "", "C", "", line, end};
}

class GuideWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDateSettings(DateSettings{});
    device_.BeginDoc();
    device_.ClearLog();
  }
  void TearDown() override { SetDateSettings(DateSettings{}); }

  std::string Header(int page, const std::string& path) {
    return "page " + std::to_string(page) + ": " + path + " @ " + kDefaultStamp;
  }
  // The lines first .. last of NumberedLines in a column at x, rows of 10
  // from y = 20.
  static std::string Column(int x, int first, int last) {
    std::string out;
    for (int line = first; line <= last; ++line)
      out += Text(x, 20 + (line - first) * 10, "line " + std::to_string(line));
    return out;
  }

  TempDir dir_;
  RecordingDevice device_;
};

TEST_F(GuideWordsTest, EachColumnNamesTheDefinitionOfItsFirstLine) {
  // Two columns of 8 rows, 90 cells of 4 units: room beside the header.
  const ListingGeometry geometry = Geometry(5, 2, 400, 90, 10, 10, 4);
  const auto path = WriteDatedFile(dir_ / "a.c", NumberedLines(20));
  const GuideWords words({Def("first", 1, 5), Def("second", 6, 20), Def("inner", 9, 12)});
  PrintRunState run(device_, geometry);
  run.SetGuideWords(&words);
  ASSERT_TRUE(run.PassFile(NamedFile(path), PassKind::kEveryPage));
  // Right-aligned to each column's last cell: 5 + 90 * 4 and 405 + 90 * 4.
  const std::string expected =
      Text(5, 0, Header(1, path)) + "style bold 000000\n" +
      Text(365 - 5 * 4, 0, "first") + "style regular 000000\n" + Column(5, 1, 8) +
      "style bold 000000\n" + Text(765 - 5 * 4, 0, "inner") + "style regular 000000\n" +
      Column(405, 9, 16) + "newpage\n" + Text(5, 0, Header(2, path)) +
      "style bold 000000\n" + Text(365 - 6 * 4, 0, "second") + "style regular 000000\n" +
      Column(5, 17, 20);
  EXPECT_EQ(device_.Drawing(), expected);
}

TEST_F(GuideWordsTest, AWordTheHeaderLeavesNoRoomForGoesInTheRowBelow) {
  // Columns of 20 cells: the header covers the first; the second column's
  // word fits after it only when it is short.
  const ListingGeometry geometry = Geometry(5, 2, 100, 20, 10, 10, 4);
  const auto path = WriteDatedFile(dir_ / "a.c", NumberedLines(16));
  const std::string header = Header(1, path);
  ASSERT_GT(5 + 4 * static_cast<int>(header.size()), 105 + 80);
  const GuideWords words({Def("a_name_longer_than_twenty", 1, 8), Def("b", 9, 16)});
  PrintRunState run(device_, geometry);
  run.SetGuideWords(&words);
  ASSERT_TRUE(run.PassFile(NamedFile(path), PassKind::kEveryPage));
  const std::string expected =
      Text(5, 0, header) + "style bold 000000\n" + Text(5, 10, "a_name_longer_than_t") +
      "style regular 000000\n" + Column(5, 1, 8) + "style bold 000000\n" +
      Text(185 - 4, 10, "b") + "style regular 000000\n" + Column(105, 9, 16);
  EXPECT_EQ(device_.Drawing(), expected);
}

TEST_F(GuideWordsTest, WithoutGuideWordsNothingIsAdded) {
  const ListingGeometry geometry = Geometry(5, 2, 400, 90, 10, 10, 4);
  const auto path = WriteDatedFile(dir_ / "a.c", NumberedLines(10));
  const GuideWords none({Def("after_the_page", 40, 50)});
  for (const GuideWords* words : {static_cast<const GuideWords*>(nullptr), &none}) {
    device_.ClearLog();
    PrintRunState run(device_, geometry);
    run.SetGuideWords(words);
    ASSERT_TRUE(run.PassFile(NamedFile(path), PassKind::kEveryPage));
    EXPECT_EQ(device_.Drawing(),
              Text(5, 0, Header(1, path)) + Column(5, 1, 8) + Column(405, 9, 10));
  }
}

TEST_F(GuideWordsTest, TheDocumentPagesOfAFilesPagesAreKnownOnceDrawn) {
  const ListingGeometry geometry = Geometry(5, 2, 100, 20, 10, 10, 4);
  const auto a = WriteDatedFile(dir_ / "a.c", NumberedLines(40));  // 3 pages
  const auto b = WriteDatedFile(dir_ / "b.c", NumberedLines(17));  // 2 pages
  RunOptions with_index;
  with_index.index = true;
  PrintRunState run(device_, geometry, with_index);
  ASSERT_TRUE(run.PassFile(NamedFile(a), PassKind::kFronts));
  run.IssuePendingBreaks();
  ASSERT_TRUE(run.PassFile(NamedFile(b), PassKind::kFronts));
  EXPECT_EQ(run.DocumentPageOf(a, 1), 1);
  EXPECT_EQ(run.DocumentPageOf(a, 2), 0);
  EXPECT_EQ(run.DocumentPageOf(a, 3), 2);
  EXPECT_EQ(run.DocumentPageOf(b, 1), 3);
  EXPECT_EQ(run.DocumentPageOf(b, 2), 0);
  EXPECT_EQ(run.DocumentPageOf(dir_ / "c.c", 1), 0);
}

// A run without an index keeps no page of its files: its memory does not
// grow with them.
TEST_F(GuideWordsTest, WithoutAnIndexNoPageIsKept) {
  const ListingGeometry geometry = Geometry(5, 2, 100, 20, 10, 10, 4);
  const auto a = WriteDatedFile(dir_ / "a.c", NumberedLines(40));  // 3 pages
  PrintRunState run(device_, geometry);
  ASSERT_TRUE(run.PassFile(NamedFile(a), PassKind::kEveryPage));
  for (const int page : {1, 2, 3}) EXPECT_EQ(run.DocumentPageOf(a, page), 0) << page;
}

TEST_F(GuideWordsTest, ALinkedLineLeadsToThePageDrawnForItsTarget) {
  const ListingGeometry geometry = Geometry(5, 2, 100, 20, 10, 10, 4);
  const auto a = WriteDatedFile(dir_ / "a.c", NumberedLines(40));  // 3 pages
  FileToPrint index = NamedFile(WriteDatedFile(dir_ / "index", NumberedLines(12)));
  index.links =
      std::make_shared<std::map<long long, LineLink>>(std::map<long long, LineLink>{
          {2, LineLink{a, 3}},              // page 3 of a.c
          {3, LineLink{"", 0, 9}},          // the document's page 9, still to come
          {10, LineLink{a, 1}},             // in the second column
          {11, LineLink{a, 7}},             // no such page
          {12, LineLink{dir_ / "b.c", 1}},  // a file not printed
      });
  RunOptions with_index;
  with_index.index = true;
  PrintRunState run(device_, geometry, with_index);
  ASSERT_TRUE(run.PassFile(NamedFile(a), PassKind::kEveryPage));
  ASSERT_TRUE(run.PassFile(index, PassKind::kEveryPage));
  // The rows' boxes are the column's 20 cells of 4 units by a line; the
  // targets are the document's pages 3 and 1.
  std::string links;
  std::istringstream log(device_.Links());
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("link ", 0) == 0) links += line + "\n";
  }
  EXPECT_EQ(links,
            "link 5,30 80x10 to 3\nlink 5,40 80x10 to 9\nlink 105,30 80x10 to 1\n");
  EXPECT_EQ(run.DocumentPageOf(index.name, 1), 4);
}

}  // namespace
}  // namespace vekpage

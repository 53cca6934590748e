#include "print/file_read_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "print/run_inputs.h"
#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileIdentity{};
  return FileIdentity::Of(st);
}

// Everything the source gives, in reads of `chunk` bytes, then closed.
std::string ReadWhole(ByteSource& source, std::size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    const std::size_t n = source.Read(buffer.data(), chunk);
    if (n == 0) break;
    out.append(buffer, 0, n);
  }
  source.Close();
  return out;
}

// Files of every size around what is read ahead: short ones read whole,
// long ones read on from where the look ahead stopped.
TEST(FileReadAheadTest, EachFileOfferedComesAsItWouldOpen) {
  TempDir dir;
  std::vector<std::string> paths, texts;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{1428}, FileReadAhead::kHeadBytes - 1,
        FileReadAhead::kHeadBytes, FileReadAhead::kHeadBytes + 1, std::size_t{300000}}) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; ++i)
      text[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    paths.push_back(WriteFile(dir.File("f" + std::to_string(size)), text));
    texts.push_back(text);
  }
  ASSERT_EQ(paths.size(), 7u);
  constexpr int kRounds = 4;
  // With a thread, and with none to be had: the same bytes; without one,
  // only the few queued before the thread was tried for (opened by Take),
  // and then nothing.
  for (const int limit : {2, 1}) {
    SCOPED_TRACE("a budget of " + std::to_string(limit));
    ThreadBudget budget(limit);
    {
      FileReadAhead ahead(budget);
      // Enough to wake the thread, and no more than are queued.
      static_assert(4 * 7 >= FileReadAhead::kWakeFiles &&
                    4 * 7 <= FileReadAhead::kMostFiles);
      for (int round = 0; round < kRounds; ++round) {
        for (const std::string& path : paths) ahead.Offer(path, IdentityOf(path));
      }
      std::size_t given = 0;
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
          SCOPED_TRACE(paths[i]);
          std::optional<FileReadAhead::Opened> opened =
              ahead.Take(paths[i], IdentityOf(paths[i]));
          if (!opened) continue;
          ++given;
          EXPECT_TRUE(opened->identity.SameContent(IdentityOf(paths[i])));
          EXPECT_EQ(ReadWhole(*opened->source, 4096), texts[i]);
        }
      }
      if (limit == 2) {
        EXPECT_EQ(given, kRounds * paths.size());
      } else {
        EXPECT_EQ(given, FileReadAhead::kWakeFiles);
      }
      EXPECT_LE(budget.InUse(), limit);
    }
    EXPECT_EQ(budget.InUse(), 1);
  }
}

// A file taken out of turn drops those queued before it; one never
// offered leaves the queue as it was; no more than kMostFiles wait.
TEST(FileReadAheadTest, TheFilesBeforeOneTakenAreDropped) {
  TempDir dir;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < FileReadAhead::kMostFiles + 4; ++i)
    paths.push_back(
        WriteFile(dir.File("f" + std::to_string(i)), std::to_string(i) + "\n"));
  const std::string other = WriteFile(dir.File("other"), "other\n");
  ThreadBudget budget(2);
  FileReadAhead ahead(budget);
  for (const std::string& path : paths) ahead.Offer(path, IdentityOf(path));
  EXPECT_FALSE(ahead.Take(other, IdentityOf(other)));
  std::optional<FileReadAhead::Opened> third = ahead.Take(paths[2], IdentityOf(paths[2]));
  ASSERT_TRUE(third);
  EXPECT_EQ(ReadWhole(*third->source, 100), "2\n");
  EXPECT_FALSE(ahead.Take(paths[0], IdentityOf(paths[0])));
  EXPECT_FALSE(ahead.Take(paths[1], IdentityOf(paths[1])));
  for (std::size_t i = 3; i < FileReadAhead::kMostFiles; ++i) {
    std::optional<FileReadAhead::Opened> opened =
        ahead.Take(paths[i], IdentityOf(paths[i]));
    ASSERT_TRUE(opened) << i;
    EXPECT_EQ(ReadWhole(*opened->source, 100), std::to_string(i) + "\n");
  }
  // Those offered once the queue was full were not queued.
  EXPECT_FALSE(ahead.Take(paths[FileReadAhead::kMostFiles], IdentityOf(paths.back())));
}

// What opening a file ahead meets is raised where the pass takes it: a
// file gone, and another file than the one checked under its name.
TEST(FileReadAheadTest, AFailedOpenIsRaisedAtTake) {
  TempDir dir;
  const std::string gone = WriteFile(dir.File("gone"), "gone\n");
  const std::string swapped = WriteFile(dir.File("swapped"), "checked\n");
  const FileIdentity gone_identity = IdentityOf(gone);
  const FileIdentity checked = IdentityOf(swapped);
  std::filesystem::remove(gone);
  // Kept under another name, so that its inode is not the new file's.
  std::filesystem::rename(swapped, dir.File("kept"));
  WriteFile(dir.File("another"), "another file\n");
  std::filesystem::rename(dir.File("another"), swapped);
  std::vector<std::string> fillers;
  for (int i = 0; i < 10; ++i)
    fillers.push_back(WriteFile(dir.File("f" + std::to_string(i)), "f\n"));
  ThreadBudget budget(2);
  FileReadAhead ahead(budget);
  ahead.Offer(gone, gone_identity);
  ahead.Offer(swapped, checked);
  for (const std::string& path : fillers) ahead.Offer(path, IdentityOf(path));
  try {
    ahead.Take(gone, gone_identity);
    ADD_FAILURE() << "a file gone was opened";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.code(), 2);
  }
  EXPECT_THROW_MSG(ahead.Take(swapped, checked), EInputFile,
                   swapped + ": " + kReplacedDuringRun);
  std::optional<FileReadAhead::Opened> next =
      ahead.Take(fillers[0], IdentityOf(fillers[0]));
  ASSERT_TRUE(next);
  EXPECT_EQ(ReadWhole(*next->source, 100), "f\n");
}

}  // namespace
}  // namespace vekpage

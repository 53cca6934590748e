/*
 * Builds 150 paths that cycle through binary, missing, directory and text entries, then passes
 * batches of several sizes to one FoundFileLooks, without and with threads. Each result is
 * compared by index with the path's kind and a fresh stat. The thread budget is checked after each
 * batch and again once the object is gone.
 */
#include "print/found_file_looks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

// Batches of every size, with threads and without: each file's look is in
// its place, as a look of its own would have it.
TEST(FoundFileLooksTest, EveryFileIsLookedIntoInItsPlace) {
  TempDir dir;
  std::vector<std::string> all;
  for (int i = 0; i < 150; ++i) {
    const std::string name = dir.File("f" + std::to_string(i));
    switch (i % 5) {
      case 0:
        // The explicit length keeps the bytes from the zero on; the bare literal would end at
        // "bin".
        all.push_back(WriteFile(name, std::string("bin\0ary", 7)));
        break;
      case 1:
        all.push_back(name);  // never made
        break;
      case 2:
        std::filesystem::create_directory(name);
        all.push_back(name);
        break;
      default:
        // The length is the index, so a text file's look in another's place fails the size check:
        // f3 has 3 bytes, f149 has 149.
        all.push_back(WriteFile(name, std::string(static_cast<std::size_t>(i), 't')));
    }
  }
  for (const int threads : {0, 2}) {
    ThreadBudget budget(3);
    {
      FoundFileLooks looks(threads, budget);
      // Reused across batches: going from 150 paths to 3 must shrink it.
      std::vector<FoundFileLooks::Look> got;
      for (const std::size_t size :
           {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16},
            std::size_t{64}, std::size_t{150}, std::size_t{3}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(size) +
                     " files");
        const std::vector<std::string> paths(
            all.begin(), all.begin() + static_cast<std::ptrdiff_t>(size));
        looks.LookAll(paths, got);
        ASSERT_EQ(got.size(), size);
        for (std::size_t i = 0; i < size; ++i) {
          struct stat named {};
          const bool regular =
              ::stat(paths[i].c_str(), &named) == 0 && S_ISREG(named.st_mode);
          EXPECT_EQ(got[i].binary, i % 5 == 0) << paths[i];
          EXPECT_EQ(got[i].opened.st_ino, regular ? named.st_ino : 0) << paths[i];
          if (regular) {
            EXPECT_EQ(got[i].opened.st_size, named.st_size) << paths[i];
          }
        }
        EXPECT_LE(budget.InUse(), 1 + threads);
      }
    }
    // The block's end destroyed looks, so whatever it took from the budget must be back.
    EXPECT_EQ(budget.InUse(), 1);
  }
}

}  // namespace
}  // namespace vekpage

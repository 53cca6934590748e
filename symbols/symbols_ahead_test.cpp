#include "symbols/symbols_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vekpage {
namespace {

// Gives each file one definition named after it, and remembers what it was
// asked; a file named "gone" says the finder cannot be run.
class FakeFinder : public TagFinder {
 public:
  FileSymbols Find(const std::string& path) override {
    {
      std::lock_guard lock(mutex_);
      asked_.insert(path);
    }
    if (path == "gone") return FileSymbols{SymbolsStatus::kNoFinder, {}, {}};
    return FileSymbols{
        SymbolsStatus::kOk, {Definition{path, "function", "", "", path, 1, 2}}, {}};
  }
  std::set<std::string> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> asked_;
};

TEST(SymbolsAheadTest, EveryFileIsFoundOnWorkersOrOnTheCallersThread) {
  for (const int threads : {0, 1, 3, 64}) {
    FakeFinder finder;
    const std::vector<std::string> paths = {"a.c", "", "b.py", "c.go", "d.rs"};
    SymbolsAhead ahead(finder, paths, threads);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const FileSymbols& symbols = ahead.Of(i);
      EXPECT_EQ(symbols.status, SymbolsStatus::kOk) << threads;
      if (paths[i].empty()) {
        EXPECT_TRUE(symbols.definitions.empty());
      } else {
        ASSERT_EQ(symbols.definitions.size(), 1u);
        EXPECT_EQ(symbols.definitions[0].name, paths[i]);
      }
    }
    // An empty path is never asked for.
    EXPECT_EQ(finder.Asked(), (std::set<std::string>{"a.c", "b.py", "c.go", "d.rs"}));
  }
}

TEST(SymbolsAheadTest, NoFileIsAskedOnceTheFinderCannotBeRun) {
  // One worker, in order: nothing after "gone" is asked.
  FakeFinder finder;
  SymbolsAhead ahead(finder, {"a.c", "gone", "b.c", "c.c"}, 1);
  EXPECT_EQ(ahead.Of(0).status, SymbolsStatus::kOk);
  EXPECT_EQ(ahead.Of(1).status, SymbolsStatus::kNoFinder);
  EXPECT_EQ(ahead.Of(2).status, SymbolsStatus::kNoFinder);
  EXPECT_EQ(ahead.Of(3).status, SymbolsStatus::kNoFinder);
  EXPECT_EQ(finder.Asked(), (std::set<std::string>{"a.c", "gone"}));
}

// Counts the runs that FindAll makes.
class BatchFinder : public FakeFinder {
 public:
  std::vector<FileSymbols> FindAll(const std::vector<std::string>& paths) override {
    ++runs_;
    return TagFinder::FindAll(paths);
  }
  int Runs() const { return runs_; }

 private:
  std::atomic<int> runs_{0};
};

TEST(SymbolsAheadTest, FilesAreFoundSeveralToARun) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back("f" + std::to_string(i) + ".c");
  for (const int threads : {0, 2}) {
    BatchFinder finder;
    SymbolsAhead ahead(finder, paths, threads);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      ASSERT_EQ(ahead.Of(i).definitions.size(), 1u);
      EXPECT_EQ(ahead.Of(i).definitions[0].name, paths[i]);
    }
    // Runs of at most 32 files, a few per worker.
    EXPECT_GE(finder.Runs(), 2) << threads;
    EXPECT_LE(finder.Runs(), 10) << threads;
  }
}

}  // namespace
}  // namespace vekpage

#include "symbols/symbols_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::TempDir;
using ::vekpage::test_support::WriteFile;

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
    // Runs of many files each: a few in all.
    EXPECT_GE(finder.Runs(), 2) << threads;
    EXPECT_LE(finder.Runs(), 10) << threads;
  }
}

// Hands its first file over at once, then waits (up to a minute) to be let
// go before the rest.
class HoldingFinder : public TagFinder {
 public:
  FileSymbols Find(const std::string& path) override {
    return FileSymbols{
        SymbolsStatus::kOk, {Definition{path, "function", "", "", path, 1, 2}}, {}};
  }
  void FindEach(const std::vector<std::string>& paths, const Found& found,
                const ProcessStop*) override {
    found(0, Find(paths[0]));
    std::unique_lock lock(mutex_);
    let_go_in_time_ =
        go_.wait_for(lock, std::chrono::minutes(1), [this] { return let_go_; });
    for (std::size_t i = 1; i < paths.size(); ++i) found(i, Find(paths[i]));
  }
  void LetGo() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    go_.notify_all();
  }
  bool LetGoInTime() {
    std::lock_guard lock(mutex_);
    return let_go_in_time_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable go_;
  bool let_go_ = false;
  bool let_go_in_time_ = false;
};

TEST(SymbolsAheadTest, AFileIsReadyAsSoonAsTheFinderHandsItOver) {
  HoldingFinder finder;
  // One worker for all three files: the first is ready before the run ends.
  SymbolsAhead ahead(finder, {"a.c", "b.c", "c.c"}, 1);
  EXPECT_EQ(ahead.Of(0).definitions.at(0).name, "a.c");
  finder.LetGo();
  EXPECT_EQ(ahead.Of(2).definitions.at(0).name, "c.c");
  EXPECT_TRUE(finder.LetGoInTime());
}

TEST(SymbolsAheadTest, EndingEndsTheFindersRunsUnderWay) {
  // A ctags that never answers: the end must not wait for it.
  TempDir dir;
  const std::string fake =
      WriteFile(dir.File("hung-ctags"), "#!/bin/sh\nexec sleep 60\n");
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  CtagsFinder finder(fake);
  const auto start = std::chrono::steady_clock::now();
  {
    SymbolsAhead ahead(finder, {"a.c", "b.c", "c.c", "d.c"}, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SymbolsAheadTest, WorkersStartedBeforeTheListFindItOnceGiven) {
  for (const int threads : {0, 1, 4}) {
    FakeFinder finder;
    SymbolsAhead ahead(finder, threads);
    const std::vector<std::string> paths = {"a.c", "", "b.py", "c.go"};
    ahead.Ask(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const FileSymbols& symbols = ahead.Of(i);
      EXPECT_EQ(symbols.status, SymbolsStatus::kOk) << threads;
      EXPECT_EQ(symbols.definitions.size(), paths[i].empty() ? 0u : 1u) << threads;
    }
    EXPECT_EQ(finder.Asked(), (std::set<std::string>{"a.c", "b.py", "c.go"}));
  }
  // Ended before the list is known: the workers waiting for it end too,
  // having asked nothing.
  FakeFinder idle;
  { SymbolsAhead ahead(idle, 3); }
  EXPECT_TRUE(idle.Asked().empty());
}

TEST(SymbolsAheadTest, ACtagsThatNeverAnswersCostsTheRunItsLimitOnce) {
  // Every filter hangs on its first file: each file is answered, the ones
  // asked as failed for want of an answer, the others as not asked.
  TempDir dir;
  const std::string fake =
      WriteFile(dir.File("hung-ctags"), "#!/bin/sh\nread -r name\nexec sleep 300\n");
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  CtagsFinder finder(fake, std::chrono::milliseconds(200));
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) paths.push_back("f" + std::to_string(i) + ".c");
  const auto start = std::chrono::steady_clock::now();
  SymbolsAhead ahead(finder, paths, 3);
  int no_answer = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const FileSymbols& symbols = ahead.Of(i);
    EXPECT_EQ(symbols.status, SymbolsStatus::kFailed) << paths[i];
    if (symbols.message == "no answer in 200 ms") ++no_answer;
  }
  // One a filter at most, not one a file.
  EXPECT_GE(no_answer, 1);
  EXPECT_LE(no_answer, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace vekpage

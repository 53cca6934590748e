#include "pdf/page_pool.h"

#include <libdeflate.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "pdf/content_stream.h"
#include "test_support/child_run.h"

namespace vekpage {
namespace {

std::string Inflate(const std::string& packed, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(size, '\0');
  std::size_t got = 0;
  const libdeflate_result r =
      libdeflate_zlib_decompress(d, packed.data(), packed.size(), out.data(), size, &got);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) return "not a zlib stream";
  out.resize(got);
  return out;
}

// Page `n`: a polygon of n + 3 points, so that every page differs.
std::unique_ptr<PageJob> Page(int n, std::string& content) {
  auto job = std::make_unique<PageJob>();
  job->Reset(100, 72);
  std::vector<double> points;
  for (int i = 0; i < n + 3; ++i) {
    points.push_back(i);
    points.push_back(n);
  }
  job->ops.AddPolygon(points.data(), points.size() / 2);
  BuildContentStream(job->ops, GlyphCodeTables(), 100, 72, content);
  return job;
}

TEST(PagePoolTest, PagesLeaveBuiltInTheOrderTheyCame) {
  for (const int threads : {1, 4}) {
    PagePool pool(threads);
    Deflater deflater;
    std::vector<std::string> contents(40);
    for (int n = 0; n < 40; ++n) pool.Add(Page(n, contents[n]));
    EXPECT_EQ(pool.InFlight(), 40u);
    for (int n = 0; n < 40; ++n) {
      std::unique_ptr<PageJob> job = pool.Next(true, deflater);
      ASSERT_NE(job, nullptr) << n;
      EXPECT_TRUE(job->done);
      EXPECT_FALSE(job->error);
      EXPECT_EQ(Inflate(job->packed, contents[n].size() + 1), contents[n])
          << "page " << n << " on " << threads;
      EXPECT_TRUE(job->ops.Empty());  // its memory given back
    }
    EXPECT_EQ(pool.InFlight(), 0u);
    EXPECT_EQ(pool.Next(true, deflater), nullptr);
    EXPECT_EQ(pool.Next(false, deflater), nullptr);
  }
}

// A page with nothing drawn on it needs no building: it is in line built,
// between the others, and no worker starts for such pages.
TEST(PagePoolTest, BlankPagesWaitInLineBuiltAndStartNoWorker) {
  ThreadBudget budget(4);
  PagePool pool(3, budget);
  Deflater deflater;
  for (int n = 0; n < 200; ++n) {
    auto blank = std::make_unique<PageJob>();
    blank->Reset(100, 72);
    pool.Add(std::move(blank));
  }
  EXPECT_EQ(budget.InUse(), 1);
  EXPECT_EQ(pool.InFlight(), 200u);
  std::string content;
  pool.Add(Page(3, content));
  auto blank = std::make_unique<PageJob>();
  blank->Reset(100, 72);
  pool.Add(std::move(blank));
  for (int n = 0; n < 200; ++n) {
    std::unique_ptr<PageJob> job = pool.Next(false, deflater);
    ASSERT_NE(job, nullptr) << n;
    EXPECT_TRUE(job->done);
    EXPECT_TRUE(job->blank);
    EXPECT_TRUE(job->packed.empty());
  }
  std::unique_ptr<PageJob> drawn = pool.Next(true, deflater);
  ASSERT_NE(drawn, nullptr);
  EXPECT_FALSE(drawn->blank);
  EXPECT_EQ(Inflate(drawn->packed, content.size() + 1), content);
  std::unique_ptr<PageJob> last = pool.Next(false, deflater);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->blank);
  EXPECT_EQ(pool.InFlight(), 0u);
}

// The writer waits once the pages in flight are more work than the workers
// take at once, or too many pages, however light.
TEST(PagePoolTest, ABacklogIsOfWorkOrOfPages) {
  {
    PagePool pool(1);
    int pages = 0;
    for (; !pool.Backlogged(); ++pages) {
      auto heavy = std::make_unique<PageJob>();
      heavy->Reset(100, 72);
      std::vector<double> points(2 * 2000, 1.0);
      heavy->ops.AddPolygon(points.data(), 2000);
      pool.Add(std::move(heavy));
      ASSERT_LT(pages, 100);
    }
    // Two batches' work: a few heavy pages.
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 8);
    pool.Cancel();
    EXPECT_FALSE(pool.Backlogged());
  }
  PagePool pool(1);
  int pages = 0;
  for (; !pool.Backlogged(); ++pages) {
    auto blank = std::make_unique<PageJob>();
    blank->Reset(100, 72);
    pool.Add(std::move(blank));
    ASSERT_LT(pages, 1000);
  }
  EXPECT_GT(pages, 8);
}

TEST(PagePoolTest, APageNotYetBuiltIsNotGivenWithoutWaiting) {
  PagePool pool(2);
  Deflater deflater;
  std::string content;
  pool.Add(Page(1, content));
  // One page alone waits for the writer: no worker starts for it.
  EXPECT_EQ(pool.Next(false, deflater), nullptr);
  EXPECT_EQ(pool.InFlight(), 1u);
  std::unique_ptr<PageJob> job = pool.Next(true, deflater);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(Inflate(job->packed, content.size() + 1), content);
}

TEST(PagePoolTest, CancelDropsEveryPage) {
  PagePool pool(3);
  Deflater deflater;
  std::string content;
  for (int n = 0; n < 20; ++n) pool.Add(Page(n, content));
  pool.Cancel();
  EXPECT_EQ(pool.InFlight(), 0u);
  EXPECT_EQ(pool.Next(true, deflater), nullptr);
  // The pool takes pages again.
  pool.Add(Page(5, content));
  std::unique_ptr<PageJob> job = pool.Next(true, deflater);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(Inflate(job->packed, content.size() + 1), content);
}

TEST(PagePoolTest, WorkersTakePlacesOfTheBudgetAndGiveThemBack) {
  for (const int limit : {1, 2, 3}) {
    SCOPED_TRACE("a budget of " + std::to_string(limit));
    ThreadBudget budget(limit);
    {
      PagePool pool(8, budget);
      Deflater deflater;
      std::vector<std::string> contents(40);
      for (int n = 0; n < 40; ++n) pool.Add(Page(n, contents[n]));
      // No more workers than the budget leaves beside this thread. How many
      // of those start depends on the threads' timing: a worker starts only
      // while a page waits and no worker is idle, and a quick one may be
      // idle again before the next page comes.
      EXPECT_GE(budget.InUse(), 1);
      EXPECT_LE(budget.InUse(), limit);
      for (int n = 0; n < 40; ++n) {
        std::unique_ptr<PageJob> job = pool.Next(true, deflater);
        ASSERT_NE(job, nullptr) << n;
        EXPECT_EQ(Inflate(job->packed, contents[n].size() + 1), contents[n]) << n;
      }
    }
    EXPECT_EQ(budget.InUse(), 1);
  }
}

// Workers that cannot be started give their places back at once: the
// writer builds every page, and the budget is whole again.
TEST(PagePoolTest, WorkersThatCannotStartGiveTheirPlacesBack) {
  const test_support::ChildEnd end = test_support::RunWithoutThreads([] {
    ThreadBudget budget(8);
    {
      PagePool pool(8, budget);
      Deflater deflater;
      std::vector<std::string> contents(40);
      for (int n = 0; n < 40; ++n) pool.Add(Page(n, contents[n]));
      if (budget.InUse() != 1) return 1;
      for (int n = 0; n < 40; ++n) {
        std::unique_ptr<PageJob> job = pool.Next(true, deflater);
        if (!job || Inflate(job->packed, contents[n].size() + 1) != contents[n]) return 2;
      }
    }
    return budget.Take(7) == 7 ? 0 : 3;
  });
  EXPECT_EQ(end.code, 0) << end.Describe();
}

}  // namespace
}  // namespace vekpage

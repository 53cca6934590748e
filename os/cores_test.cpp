#include "os/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace vekpage {
namespace {

// The thread's affinity mask for the test's length.
class ScopedAffinity {
 public:
  explicit ScopedAffinity(const cpu_set_t& set) {
    CPU_ZERO(&saved_);
    ok_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0 &&
          ::sched_setaffinity(0, sizeof set, &set) == 0;
  }
  ~ScopedAffinity() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  bool ok() const { return ok_; }
  const cpu_set_t& saved() const { return saved_; }

 private:
  cpu_set_t saved_;
  bool ok_;
};

TEST(CoresTest, TheAffinityMaskCounts) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableCores(), CPU_COUNT(&all));

  // One core of those allowed, then (where there are two) two.
  cpu_set_t some;
  CPU_ZERO(&some);
  int allowed = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &some);
    ++allowed;
    const ScopedAffinity restricted(some);
    ASSERT_TRUE(restricted.ok());
    EXPECT_EQ(UsableCores(), allowed);
  }
  EXPECT_EQ(UsableCores(), CPU_COUNT(&all));  // the mask is back
}

}  // namespace
}  // namespace vekpage

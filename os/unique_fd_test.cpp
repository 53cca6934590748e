/*
 * Passes real descriptors on /dev/null through UniqueFd and asks the system whether the raw number
 * is still open, which the owner's own state cannot show.
 */
#include "os/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vekpage {
namespace {

// F_GETFD only reads flags and fails on a number that is not open, so asking changes nothing.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFdTest, ClosesOnceWhenItGoes) {
  const int raw = OpenNull();
  ASSERT_GE(raw, 0);
  {
    const UniqueFd fd(raw);
    EXPECT_TRUE(fd.Valid());
    EXPECT_EQ(fd.Get(), raw);
  }
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_FALSE(UniqueFd().Valid());
  EXPECT_EQ(UniqueFd().Get(), -1);
}

TEST(UniqueFdTest, AMoveHandsTheDescriptorOver) {
  const int raw = OpenNull();
  UniqueFd first(raw);
  UniqueFd second(std::move(first));
  EXPECT_FALSE(first.Valid());  // NOLINT(bugprone-use-after-move): what a move leaves
  EXPECT_EQ(second.Get(), raw);
  UniqueFd third;
  third = std::move(second);
  EXPECT_EQ(third.Get(), raw);
  EXPECT_TRUE(IsOpen(raw));
  // Taking another closes the one held.
  const int other = OpenNull();
  // `other` was opened while `raw` was still open, so the two numbers differ and each can be
  // checked by itself.
  third = UniqueFd(other);
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_TRUE(IsOpen(other));
  third.Reset();
  EXPECT_FALSE(IsOpen(other));
}

TEST(UniqueFdTest, ReleaseGivesItUpUnclosed) {
  const int raw = OpenNull();
  int released;
  {
    UniqueFd fd(raw);
    released = fd.Release();
    EXPECT_FALSE(fd.Valid());
  }
  EXPECT_EQ(released, raw);
  // The owner is gone by now; its destructor found -1 and closed nothing.
  EXPECT_TRUE(IsOpen(raw));
  ::close(raw);
}

TEST(UniqueFdTest, CloseReportsTheFailureAndHoldsNothingAfter) {
  const int raw = OpenNull();
  UniqueFd fd(raw);
  EXPECT_EQ(fd.Close(), 0);
  EXPECT_FALSE(fd.Valid());
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_EQ(fd.Close(), 0);  // none held: nothing to close

  // A descriptor that something else closed already.
  const int stolen = OpenNull();
  UniqueFd gone(stolen);
  ::close(stolen);
  // Close() lets go of the number before it calls close(2), so the destructor does not try it
  // again even after this failure.
  EXPECT_EQ(gone.Close(), EBADF);
}

TEST(UniqueFdTest, ResetKeepsErrnoForTheCaller) {
  UniqueFd fd(OpenNull());
  errno = ENOSPC;
  fd.Reset();
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
}  // namespace vekpage

#ifndef VEKPAGE_TEST_SUPPORT_EXPECT_THROW_H_
#define VEKPAGE_TEST_SUPPORT_EXPECT_THROW_H_

// Exact-message assertions on exceptions, for the tests of every folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

// Expects `statement` to raise `exception` (or a class derived from it)
// whose what() is exactly `message`; no exception, another one or another
// message fails the test and says which it was. EXPECT_ goes on after a
// failure, ASSERT_ returns from the test.
#define EXPECT_THROW_MSG(statement, exception, message) \
  EXPECT_THAT([&] { statement; },                       \
              ::testing::ThrowsMessage<exception>(::testing::StrEq(message)))
#define ASSERT_THROW_MSG(statement, exception, message) \
  ASSERT_THAT([&] { statement; },                       \
              ::testing::ThrowsMessage<exception>(::testing::StrEq(message)))

// The same for an exception with a code() as well, such as EInOutError's
// number: both must be as given.
#define EXPECT_THROW_CODE_MSG(statement, exception, code, message) \
  EXPECT_THAT([&] { statement; },                                  \
              ::testing::Throws<exception>(                        \
                  ::vekpage::test_support::HasCodeAndMessage(code, message)))

namespace vekpage::test_support {

// Matches an exception whose code() equals `code` and whose what() is
// `message`.
MATCHER_P2(HasCodeAndMessage, code, message,
           "has code " + ::testing::PrintToString(code) + " and message " +
               ::testing::PrintToString(std::string(message))) {
  *result_listener << "whose code is " << ::testing::PrintToString(arg.code())
                   << " and message "
                   << ::testing::PrintToString(std::string(arg.what()));
  return arg.code() == code && std::string(arg.what()) == std::string(message);
}

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_EXPECT_THROW_H_

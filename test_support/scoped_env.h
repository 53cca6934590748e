#ifndef VEKPAGE_TEST_SUPPORT_SCOPED_ENV_H_
#define VEKPAGE_TEST_SUPPORT_SCOPED_ENV_H_

// An environment variable changed for one scope, for the tests of every
// folder.

#include <cstdlib>
#include <optional>
#include <string>

namespace vekpage::test_support {

// Sets `name` to `value` (unsets it for nullptr) and puts the old value, or
// its absence, back at the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ScopedEnv(const char* name, const std::string& value)
      : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const char* value) {
    if (value != nullptr) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_SCOPED_ENV_H_

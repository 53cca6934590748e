#ifndef VEKPAGE_OS_SIGNALS_HELD_H_
#define VEKPAGE_OS_SIGNALS_HELD_H_

#include <signal.h>

namespace vekpage {

// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it
// lives, so that a file's name and what is to remove it come and go
// together: a signal that arrives meanwhile is handled when the holder goes.
// Holders nest.
class SignalsHeld {
 public:
  SignalsHeld() noexcept;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;  // the thread's signal mask before
};

}  // namespace vekpage

#endif  // VEKPAGE_OS_SIGNALS_HELD_H_

/*
 * Swaps the calling thread's signal mask and puts the saved one back, so an inner holder's end
 * leaves an outer's block standing.
 */
#include "os/signals_held.h"

#include <pthread.h>

#include <initializer_list>

namespace vekpage {

SignalsHeld::SignalsHeld() noexcept {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
  ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vekpage

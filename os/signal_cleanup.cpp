#include "os/signal_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vekpage {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 16;

// A slot goes free -> filling -> ready; the handler takes a ready one
// (taken) and never gives it back, so that it never reads a name while
// another thread rewrites it.
enum SlotState : int { kFree, kFilling, kReady, kTaken };

struct Slot {
  std::atomic<int> state{kFree};
  pid_t owner = 0;  // a child made by fork leaves its parent's names alone
  char path[PATH_MAX] = {};
};

// Initialised by the loader, not by code at start-up: a run that never
// registers a name touches none of the slots' pages.
constinit Slot g_slots[kSlots];
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

static_assert(std::atomic<int>::is_always_lock_free,
              "the handler needs lock-free atomics");

// Only async-signal-safe calls: unlink, rmdir, sigaction, raise.
void OnSignal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Files first, then the folders (unlink refuses them), which the files
  // may have been in.
  bool folder[kSlots] = {};
  const pid_t self = ::getpid();
  for (int i = 0; i < kSlots; ++i) {
    int ready = kReady;
    if (g_slots[i].owner == self &&
        g_slots[i].state.compare_exchange_strong(ready, kTaken) &&
        ::unlink(g_slots[i].path) != 0 && (errno == EISDIR || errno == EPERM)) {
      folder[i] = true;
    }
  }
  for (int i = 0; i < kSlots; ++i) {
    if (folder[i]) ::rmdir(g_slots[i].path);
  }
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] != signal) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
    } else {
      // The signal's own ending: with the default action back, the signal
      // raised here is delivered as soon as this handler returns.
      ::sigaction(signal, &previous, nullptr);
      ::raise(signal);
    }
  }
  errno = saved_errno;
}

// Puts the handler in place of whatever handles the signals now, unless
// that is this handler already or the signal is ignored.
void Install() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == OnSignal)
      continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    g_previous[i] = current;
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

}  // namespace

int RegisterRemovalOnSignal(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  Install();
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!g_slots[i].state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].owner = ::getpid();
    g_slots[i].state.store(kReady);
    return i;
  }
  return -1;
}

void UnregisterRemovalOnSignal(int token) noexcept {
  if (token < 0 || token >= kSlots) return;
  int ready = kReady;
  // A slot the handler has taken stays taken: the process is ending.
  g_slots[token].state.compare_exchange_strong(ready, kFree);
}

}  // namespace vekpage

#ifndef VEKPAGE_OS_SIGNAL_CLEANUP_H_
#define VEKPAGE_OS_SIGNAL_CLEANUP_H_

// Half-written files that must not outlive the process. Where a file cannot
// be made without a name, its temporary name is registered here while it
// exists; SIGINT, SIGTERM and SIGHUP then remove every registered name before
// the process ends as the signal asks (SignalsHeld, os/signals_held.h, makes
// a name and its registration come and go together). A registered folder is
// removed after every registered file, so that a folder emptied by the
// removal goes too; a folder that still holds anything stays. A name is the
// registering process's: a child made by fork that gets the signal removes
// none of its parent's names.

#include <string>

#include "os/signals_held.h"

namespace vekpage {

// Registers `path` for removal by one of the three signals and returns a
// token for UnregisterRemovalOnSignal; -1 when the name is longer than
// PATH_MAX or 16 names are registered already (the name is then not
// removed). A registration puts the handlers in place; a signal that the
// process ignores at that moment stays ignored (a run under nohup goes on),
// and a handler that was set before is called after the removal. A relative
// name is taken from the current folder at the time of the signal.
// Thread-safe.
int RegisterRemovalOnSignal(const std::string& path);

// Forgets the name registered under `token` (-1 does nothing); the file is
// left as it is. Thread-safe.
void UnregisterRemovalOnSignal(int token) noexcept;

}  // namespace vekpage

#endif  // VEKPAGE_OS_SIGNAL_CLEANUP_H_

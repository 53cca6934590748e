#include "device/cups_library.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include "device/printer_device.h"

namespace vekpage {

namespace {

// The library of the ABI that <cups/cups.h> declares (unchanged since CUPS
// 1.2).
constexpr char kLibraryName[] = "libcups.so.2";

struct Loaded {
  CupsLibrary library;
  std::string failure;  // empty when it loaded
};

Loaded Load() {
  Loaded loaded;
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    loaded.failure = reason != nullptr ? reason : kLibraryName;
    return loaded;
  }
  // The handle stays open: the functions serve until the process ends.
#define VEKPAGE_CUPS_LOOK_UP(name)                                                   \
  loaded.library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (loaded.library.name == nullptr && loaded.failure.empty()) {                    \
    loaded.failure = std::string(kLibraryName) + " has no " #name;                   \
  }
  VEKPAGE_CUPS_FUNCTIONS(VEKPAGE_CUPS_LOOK_UP)
#undef VEKPAGE_CUPS_LOOK_UP
  return loaded;
}

}  // namespace

const CupsLibrary& Cups() {
  static const Loaded loaded = Load();
  if (!loaded.failure.empty()) {
    throw EPrinter("Cannot load the CUPS library: " + loaded.failure);
  }
  return loaded.library;
}

}  // namespace vekpage

#ifndef VEKPAGE_DEVICE_CUPS_LIBRARY_H_
#define VEKPAGE_DEVICE_CUPS_LIBRARY_H_

// libcups, loaded when a queue is first used rather than when the program
// starts: with the libraries it brings (TLS, Kerberos, Avahi, D-Bus) its
// loading costs more than the whole of a short run into a PDF file, which
// never needs it. Internal to device/.

#include <cups/cups.h>

namespace vekpage {

// Every libcups function that device/ calls; a call the list lacks does not
// link, since the program does not link libcups itself.
// clang-format off
#define VEKPAGE_CUPS_FUNCTIONS(X) \
  X(cupsAddOption) \
  X(cupsCancelJob2) \
  X(cupsCheckDestSupported) \
  X(cupsCopyDestInfo) \
  X(cupsCreateDestJob) \
  X(cupsDoRequest) \
  X(cupsEncryption) \
  X(cupsFindDestDefault) \
  X(cupsFinishDestDocument) \
  X(cupsFreeDestInfo) \
  X(cupsFreeDests) \
  X(cupsFreeOptions) \
  X(cupsGetDestMediaByName) \
  X(cupsGetDestMediaDefault) \
  X(cupsGetDests2) \
  X(cupsGetNamedDest) \
  X(cupsGetOption) \
  X(cupsLastError) \
  X(cupsLastErrorString) \
  X(cupsServer) \
  X(cupsStartDestDocument) \
  X(cupsWriteRequestData) \
  X(httpClose) \
  X(httpConnect2) \
  X(httpError) \
  X(httpReconnect2) \
  X(httpSetTimeout) \
  X(ippDelete) \
  X(ippGetResolution) \
  X(ippGetString) \
  X(ippNewRequest) \
  X(ippPort) \
  X(pwgMediaForLegacy) \
  X(pwgMediaForPPD) \
  X(pwgMediaForPWG)
// clang-format on

// The functions, with libcups's names and types.
struct CupsLibrary {
#define VEKPAGE_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  VEKPAGE_CUPS_FUNCTIONS(VEKPAGE_CUPS_MEMBER)
#undef VEKPAGE_CUPS_MEMBER
};

// The library, loaded at the first call (thread-safe) and kept for the life
// of the process. When it cannot be loaded, every call raises
// EPrinter("Cannot load the CUPS library: REASON").
const CupsLibrary& Cups();

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_CUPS_LIBRARY_H_

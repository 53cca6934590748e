#ifndef VEKPAGE_DEVICE_PRINT_SERVER_H_
#define VEKPAGE_DEVICE_PRINT_SERVER_H_

// A connection to the CUPS server whose every wait is bounded, so that a
// server that has stopped answering cannot hang a run. Internal to device/.

#include <cups/cups.h>

#include <chrono>
#include <string>

namespace vekpage {

class PrintServerConnection {
 public:
  PrintServerConnection() = default;
  ~PrintServerConnection() { Close(); }
  PrintServerConnection(const PrintServerConnection&) = delete;
  PrintServerConnection& operator=(const PrintServerConnection&) = delete;

  // Connects afresh to the server libcups names (cupsServer()), dropping any
  // connection before, and asks it one small question to learn that it
  // answers. False when libcups cannot be loaded, or the server cannot be
  // reached or does not answer; Fault() then says which.
  bool Connect();

  // The connection for one libcups call: every wait of that call ends after
  // PrintServerTimeout() without an answer. Null before Connect succeeds.
  http_t* Http();

  // After a failed call: whether the connection failed (no answer, or the
  // server went away) rather than the server refusing the request.
  bool Failed() const;
  // What the connection's failure is, as a sentence: "Cannot reach the print
  // server SERVER: REASON", "The print server SERVER does not answer", or
  // "Cannot load the CUPS library: REASON" (see Cups()).
  std::string Fault() const;
  // The same as a reason to append to a message about a request: REASON, or
  // "The print server SERVER does not answer".
  std::string FaultReason() const;

  void Close() noexcept;

 private:
  static int OnWait(http_t* http, void* self);

  http_t* http_ = nullptr;
  std::string server_;  // as cupsServer() names it at Connect
  std::string shown_;   // in messages: a host with its port, a socket's path
  std::chrono::steady_clock::time_point deadline_{};
  bool timed_out_ = false;
  std::string unreachable_;      // the reason the server could not be reached
  std::string library_failure_;  // libcups could not be loaded
};

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PRINT_SERVER_H_

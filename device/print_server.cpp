#include "device/print_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "device/cups_library.h"
#include "device/printers.h"

namespace vekpage {

namespace {

std::atomic<long long> g_timeout_ms{15000};

// How often a wait without an answer asks whether to go on waiting.
constexpr int kWaitStepMs = 250;

// One non-blocking connect of `fd` to `address`, waiting at most
// `timeout_ms`; 0 or the errno of the failure.
int ConnectWithin(int fd, const sockaddr* address, socklen_t length, int timeout_ms) {
  if (::connect(fd, address, length) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd pfd{fd, POLLOUT, 0};
  const int ready = ::poll(&pfd, 1, timeout_ms);
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  int err = 0;
  socklen_t size = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return errno;
  return err;
}

// Why `server` cannot be reached, found by connecting to it as libcups does
// (libcups reports most failures to connect as "Host is down"): the
// system's reason, or empty when a connection can be made after all.
std::string WhyUnreachable(const std::string& server, int port, int timeout_ms) {
  if (!server.empty() && server[0] == '/') {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (server.size() >= sizeof address.sun_path) return std::strerror(ENAMETOOLONG);
    std::memcpy(address.sun_path, server.c_str(), server.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    const int err = ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address),
                                  sizeof address, timeout_ms);
    ::close(fd);
    return err == 0 ? "" : std::strerror(err);
  }
  std::string host = server;
  std::string service = std::to_string(port);
  // "host:port", but not the colons of a bare IPv6 address.
  const auto colon = host.rfind(':');
  if (colon != std::string::npos && host.find(':') == colon) {
    service = host.substr(colon + 1);
    host.resize(colon);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (lookup != 0) return ::gai_strerror(lookup);
  int err = EHOSTUNREACH;
  for (addrinfo* a = found; a != nullptr && err != 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    err = ConnectWithin(fd, a->ai_addr, a->ai_addrlen, timeout_ms);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return err == 0 ? "" : std::strerror(err);
}

int TimeoutMs() {
  const long long ms = PrintServerTimeout().count();
  return ms < 1 ? 1 : ms > 3600000 ? 3600000 : static_cast<int>(ms);
}

}  // namespace

std::chrono::milliseconds PrintServerTimeout() {
  return std::chrono::milliseconds(g_timeout_ms.load());
}

void SetPrintServerTimeout(std::chrono::milliseconds timeout) {
  g_timeout_ms.store(timeout.count());
}

bool PrintServerConnection::Connect() {
  Close();
  try {
    Cups();
  } catch (const EPrinter& e) {
    library_failure_ = e.what();
    return false;
  }
  const char* server = Cups().cupsServer();
  server_ = server != nullptr ? server : "";
  // libcups takes the port off the name it gives (CUPS_SERVER=host:port):
  // a message names both, since the port is as likely to be wrong.
  shown_ = server_;
  if (!server_.empty() && server_[0] != '/') {
    const bool ipv6 = server_.find(':') != std::string::npos;
    shown_ =
        (ipv6 ? "[" + server_ + "]" : server_) + ":" + std::to_string(Cups().ippPort());
  }
  const int timeout_ms = TimeoutMs();
  http_ = Cups().httpConnect2(server_.c_str(), Cups().ippPort(), nullptr, AF_UNSPEC,
                              Cups().cupsEncryption(), 1, 0, nullptr);
  if (http_ == nullptr) {
    // The name does not resolve.
    const char* reason = Cups().cupsLastErrorString();
    unreachable_ = reason != nullptr && *reason ? reason : std::strerror(EHOSTUNREACH);
    return false;
  }
  Cups().httpSetTimeout(http_, kWaitStepMs / 1000.0, OnWait, this);
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now).count());
    if (Cups().httpReconnect2(http_, left > 0 ? left : 1, nullptr) == 0) break;
    const int err = Cups().httpError(http_);
    std::string reason = WhyUnreachable(server_, Cups().ippPort(), left > 0 ? left : 1);
    // A busy server can fail a connection that the next attempt makes (libcups
    // then says "Invalid argument"); one that nobody serves fails each time.
    if (reason.empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (reason.empty()) reason = std::strerror(err != 0 ? err : EHOSTUNREACH);
    Close();
    unreachable_ = reason;
    return false;
  }
  // A stopped server still takes connections (the system queues them): only
  // an answer tells that it works.
  ipp_t* answer =
      Cups().cupsDoRequest(Http(), Cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  Cups().ippDelete(answer);
  if (answer == nullptr && Failed()) return false;
  return true;
}

http_t* PrintServerConnection::Http() {
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs());
  return http_;
}

int PrintServerConnection::OnWait(http_t* /*http*/, void* self) {
  auto* connection = static_cast<PrintServerConnection*>(self);
  // Giving up before a wait that would end after the deadline keeps the
  // whole request within the timeout.
  const auto next =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitStepMs);
  if (next <= connection->deadline_) return 1;
  connection->timed_out_ = true;
  return 0;
}

bool PrintServerConnection::Failed() const {
  if (timed_out_ || !unreachable_.empty() || !library_failure_.empty()) return true;
  if (http_ == nullptr) return true;
  // A request the server refused leaves the connection without an error.
  return Cups().httpError(http_) != 0 &&
         Cups().cupsLastError() >= IPP_STATUS_ERROR_INTERNAL;
}

std::string PrintServerConnection::FaultReason() const {
  if (!library_failure_.empty()) return library_failure_;
  if (timed_out_) return "The print server " + shown_ + " does not answer";
  if (!unreachable_.empty()) return unreachable_;
  const int err = http_ != nullptr ? Cups().httpError(http_) : 0;
  if (err == 0 || err == EHOSTDOWN) {
    // libcups's word for a connection it could not make again.
    const std::string reason = WhyUnreachable(server_, Cups().ippPort(), TimeoutMs());
    if (!reason.empty()) return reason;
  }
  return std::strerror(err != 0 ? err : EHOSTUNREACH);
}

std::string PrintServerConnection::Fault() const {
  if (timed_out_ || !library_failure_.empty()) return FaultReason();
  return "Cannot reach the print server " + shown_ + ": " + FaultReason();
}

void PrintServerConnection::Close() noexcept {
  if (http_ != nullptr) Cups().httpClose(http_);
  http_ = nullptr;
  timed_out_ = false;
  unreachable_.clear();
  library_failure_.clear();
}

}  // namespace vekpage

#ifndef VEKPAGE_TESTS_CUPS_TEST_SUPPORT_H_
#define VEKPAGE_TESTS_CUPS_TEST_SUPPORT_H_

// The suite's private CUPS servers (tests/cups/cups-server, started by the
// CTest fixture): "main" with the default queue vekpage-test, whose backend
// writes every job to out/TITLE-jobN.pdf, and "empty" with no queue at all.

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support/scoped_env.h"

namespace vekpage::test_support {

inline constexpr char kQueue[] = "vekpage-test";
inline const std::string kServers = VEKPAGE_CUPS_DIR;
inline const std::string kMain = kServers + "/main";
inline const std::string kEmpty = kServers + "/empty";
inline const std::string kOut = kMain + "/out";

// Points this process (and the commands it runs) at one of the suite's
// servers, reading none of the machine's client settings.
// The server's folder may be a link to a short path under /tmp (a socket's
// path must fit in 108 bytes), so the link is resolved.
inline void UseServer(const std::string& server_dir) {
  std::error_code error;
  std::string dir = std::filesystem::canonical(server_dir, error).string();
  if (error) dir = server_dir;
  ::setenv("CUPS_SERVER", (dir + "/cups.sock").c_str(), 1);
  ::setenv("CUPS_SERVERROOT", (dir + "/client").c_str(), 1);
  ::setenv("HOME", (dir + "/home").c_str(), 1);
  ::unsetenv("PRINTER");
  ::unsetenv("LPDEST");
  cupsSetServer(nullptr);  // forget the server libcups chose before
}

// Points TMPDIR at a test's own folder from Set until Restore (or the
// end), so that the printer's spool files land where the test can see them;
// Restore puts back what TMPDIR was, or unsets it.
class TmpdirOverride {
 public:
  TmpdirOverride() = default;
  TmpdirOverride(const TmpdirOverride&) = delete;
  TmpdirOverride& operator=(const TmpdirOverride&) = delete;
  ~TmpdirOverride() { Restore(); }

  void Set(const std::string& folder) {
    Restore();
    tmpdir_.emplace("TMPDIR", folder);
  }
  void Restore() { tmpdir_.reset(); }

 private:
  std::optional<ScopedEnv> tmpdir_;
};

inline bool ServerRunning(const std::string& server_dir) {
  return std::filesystem::exists(server_dir + "/cups.sock");
}

// The jobs of `title` that have arrived at the test queues' output (of the
// "main" server, or the folder `out`), in job number order.
inline std::vector<std::string> ArrivedJobs(const std::string& title,
                                            const std::string& out = kOut) {
  std::vector<std::pair<int, std::string>> found;
  const std::string prefix = title + "-job";
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".pdf") == 0) {
      found.emplace_back(std::atoi(name.c_str() + prefix.size()), entry.path().string());
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(f.second);
  return paths;
}

// Waits up to 30 seconds for `count` jobs of `title` to arrive.
inline std::vector<std::string> WaitForJobs(const std::string& title, std::size_t count,
                                            const std::string& out = kOut) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::string> jobs;
  while ((jobs = ArrivedJobs(title, out)).size() < count &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return jobs;
}

// Every job the server has ever taken for `title`, counted once none of
// them is still pending (or after 30 seconds).
inline int JobsOnServer(const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    int matching = 0;
    int pending = 0;
    for (int i = 0; i < count; ++i) {
      if (jobs[i].title && title == jobs[i].title) {
        ++matching;
        if (jobs[i].state < IPP_JSTATE_STOPPED) ++pending;
      }
    }
    cupsFreeJobs(count, jobs);
    if (pending == 0 || std::chrono::steady_clock::now() > deadline) return matching;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The name the test backend files a job titled `title` under (before its
// "-jobN.pdf"): every byte but letters, digits, '.', '_' and '-' made '_',
// the first 200 bytes.
inline std::string JobFileTitle(const std::string& title) {
  std::string out = title.substr(0, 200);
  for (char& c : out) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!kept) c = '_';
  }
  return out;
}

// The document of job `id` in the test queues' output `out`, whatever its
// title; empty when it has not arrived.
inline std::string JobPdfById(int id, const std::string& out = kOut) {
  const std::string tail = "-job" + std::to_string(id) + ".pdf";
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      return entry.path().string();
    }
  }
  return "";
}

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TESTS_CUPS_TEST_SUPPORT_H_

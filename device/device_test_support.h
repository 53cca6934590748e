#ifndef VEKPAGE_DEVICE_DEVICE_TEST_SUPPORT_H_
#define VEKPAGE_DEVICE_DEVICE_TEST_SUPPORT_H_

// Helpers for the device tests: private folders, the poppler tools that
// read back what a printer wrote, and the printer's error messages.

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "device/printer_device.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace vekpage::devtest {

using ::vekpage::test_support::TempDir;

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The standard output of `command`; throws when it fails.
inline std::string RunCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed: " + command);
  std::string out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (status != 0) throw std::runtime_error("command failed: " + command);
  return out;
}

inline std::string PdfInfo(const std::string& pdf) {
  return RunCommand("pdfinfo " + ShellQuote(pdf) + " 2>/dev/null");
}

// The value of one "Key:   value" line of pdfinfo's answer; empty if none.
inline std::string PdfInfoField(const std::string& pdf, const std::string& key) {
  const std::string info = PdfInfo(pdf);
  std::size_t start = 0;
  while (start < info.size()) {
    std::size_t end = info.find('\n', start);
    if (end == std::string::npos) end = info.size();
    const std::string line = info.substr(start, end - start);
    if (line.rfind(key + ":", 0) == 0) {
      const auto value = line.find_first_not_of(' ', key.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
    start = end + 1;
  }
  return "";
}

inline int PdfPages(const std::string& pdf) {
  return std::stoi(PdfInfoField(pdf, "Pages"));
}

// The text of page `page` (1-based; 0 for all pages) as pdftotext -layout sees it.
inline std::string PdfText(const std::string& pdf, int page = 0) {
  std::string range;
  if (page > 0) range = " -f " + std::to_string(page) + " -l " + std::to_string(page);
  return RunCommand("pdftotext -layout -enc UTF-8" + range + " " + ShellQuote(pdf) +
                    " - 2>/dev/null");
}

// `text` without its empty lines: how many blank lines pdftotext puts
// between rows depends on their distance, which tests need not pin down.
inline std::string Squeeze(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out += text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Runs `op` and expects it to raise EPrinter with exactly `message`; any
// other outcome fails the running test.
inline void ExpectMessage(const std::function<void()>& op, const std::string& message) {
  try {
    op();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const EPrinter& e) {
    EXPECT_EQ(e.what(), message);
  }
}

}  // namespace vekpage::devtest

#endif  // VEKPAGE_DEVICE_DEVICE_TEST_SUPPORT_H_

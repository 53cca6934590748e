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
#include "tests/support/pdf_tools.h"
#include "tests/support/temp_dir.h"

namespace vekpage::devtest {

using ::vekpage::test_support::TempDir;

using ::vekpage::test_support::PdfFonts;
using ::vekpage::test_support::PdfInfo;
using ::vekpage::test_support::PdfInfoField;
using ::vekpage::test_support::PdfPages;
using ::vekpage::test_support::PdfText;
using ::vekpage::test_support::PdfWordBoxes;
using ::vekpage::test_support::RunCommand;
using ::vekpage::test_support::ShellQuote;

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

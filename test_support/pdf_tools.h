#ifndef VEKPAGE_TEST_SUPPORT_PDF_TOOLS_H_
#define VEKPAGE_TEST_SUPPORT_PDF_TOOLS_H_

// The tools that read back a PDF the program wrote (poppler's pdfinfo,
// pdftotext, pdffonts, pdftoppm and qpdf), for the test binaries of every
// folder. Every reader first checks the file's structure with qpdf --check,
// so that no test reads text out of a PDF that is not sound.

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "gtest/gtest.h"

namespace vekpage::test_support {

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

// The standard output of `command` (run by the shell) and its exit status.
struct CommandResult {
  std::string out;
  int status = 0;
};

inline CommandResult RunShell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed: " + command);
  CommandResult result;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), n);
  result.status = ::pclose(pipe);
  return result;
}

// The standard output of `command`; throws when it fails.
inline std::string RunCommand(const std::string& command) {
  CommandResult result = RunShell(command);
  if (result.status != 0) throw std::runtime_error("command failed: " + command);
  return result.out;
}

// The font file that fontconfig matches to `pattern` ("Liberation
// Mono:bold"); throws when fc-match fails.
inline std::string FontFile(const std::string& pattern) {
  return RunCommand("fc-match -f '%{file}' " + ShellQuote(pattern));
}

// qpdf's verdict on `pdf`: its structure, cross-reference table and streams.
// Fails the running test (and says why) when qpdf finds anything wrong,
// warnings included.
inline void ExpectSoundPdf(const std::string& pdf) {
  const CommandResult check = RunShell("qpdf --check " + ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(check.status, 0) << "qpdf --check " << pdf << ":\n" << check.out;
}

inline std::string PdfInfo(const std::string& pdf) {
  ExpectSoundPdf(pdf);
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

// The text of page `page` (1-based; 0 for all pages) as pdftotext sees it,
// with -layout unless `layout` is false.
inline std::string PdfText(const std::string& pdf, int page = 0, bool layout = true) {
  ExpectSoundPdf(pdf);
  std::string range;
  if (page > 0) range = " -f " + std::to_string(page) + " -l " + std::to_string(page);
  return RunCommand(std::string("pdftotext") + (layout ? " -layout" : "") +
                    " -enc UTF-8" + range + " " + ShellQuote(pdf) + " - 2>/dev/null");
}

// pdftotext -bbox: every word with its box.
inline std::string PdfWordBoxes(const std::string& pdf) {
  ExpectSoundPdf(pdf);
  return RunCommand("pdftotext -bbox " + ShellQuote(pdf) + " - 2>/dev/null");
}

// pdffonts' table of the fonts in `pdf`, without its two heading lines.
inline std::string PdfFonts(const std::string& pdf) {
  ExpectSoundPdf(pdf);
  const std::string all = RunCommand("pdffonts " + ShellQuote(pdf) + " 2>/dev/null");
  std::size_t start = 0;
  for (int i = 0; i < 2 && start != std::string::npos; ++i) {
    start = all.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  return start == std::string::npos ? "" : all.substr(start);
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

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_PDF_TOOLS_H_

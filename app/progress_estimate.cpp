/*
 * Estimates how far a print run has come, as a fraction that never falls, and words its speed and
 * the time left. SetGeometry and SetFiles supply the page capacity and the files' weights; Report
 * then tracks the current file and page, and FilePrinted moves a file's weight to the done part.
 * Both end in Recompute, which combines files, pages and passes. Two free functions measure a
 * file's size and lines and return -1 when they cannot.
 */
#include "app/progress_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vekpage {

ProgressEstimate::ProgressEstimate(FileMeasure size_of, FileMeasure lines_of)
    : size_of_(std::move(size_of)), lines_of_(std::move(lines_of)) {}

void ProgressEstimate::SetGeometry(const ListingGeometry& geometry) {
  // Two lines of each page are left out of the count: 2 columns of 62 lines hold 2 * 60 = 120. The
  // product is made in long long to keep it from overflowing an int.
  lines_per_page_ =
      static_cast<long long>(geometry.column_count) * (geometry.lines_per_page - 2);
}

ProgressEstimate::FileFacts& ProgressEstimate::Facts(const std::string& name) {
  auto found = facts_.find(name);
  if (found == facts_.end()) {
    // The size is asked once for a name and kept. The lines start as -1 and not asked, because
    // counting means reading the whole file; Report does that when the file's turn comes.
    found = facts_.emplace(name, FileFacts{size_of_(name), -1, false}).first;
  }
  return found->second;
}

void ProgressEstimate::SetFiles(const std::vector<std::string>& names) {
  total_weight_ = 0;
  for (const std::string& name : names) {
    // An unknown size of -1 weighs nothing. If no file has a positive size, by_size_ stays false
    // and the files count equally.
    total_weight_ += static_cast<double>(std::max(0LL, Facts(name).bytes));
  }
  by_size_ = total_weight_ > 0;
}

void ProgressEstimate::Report(const PrintProgress& progress, Clock::time_point now) {
  // The side is compared as well as the index, because a run of one file has the same index in
  // both passes.
  const bool new_file = !started_ || progress.page == 0 ||
                        progress.file_index != last_.file_index ||
                        progress.first_side != last_.first_side;
  if (!started_) {
    started_ = true;
    start_ = now;
    passes_ = progress.duplex == DuplexMode::kManual ? 2 : 1;
  }
  if (progress.first_side != last_.first_side) done_weight_ = 0;  // the second pass
  if (new_file) {
    FileFacts& facts = Facts(progress.file_name);
    // The flag, not the value, tells whether the lines were counted, so an unreadable file is not
    // tried again in the second pass.
    if (!facts.lines_asked) {
      facts.lines = lines_of_(progress.file_name);
      facts.lines_asked = true;
    }
    file_weight_ = by_size_ ? static_cast<double>(std::max(0LL, facts.bytes)) : 1.0;
    // Rounds up and gives an empty file one page: 130 lines at 60 a page are (130 + 59) / 60 = 3.
    // A result of 0 marks the page count as unknown.
    file_pages_ = facts.lines >= 0 && lines_per_page_ > 0
                      ? static_cast<int>(std::max(
                            1LL, (facts.lines + lines_per_page_ - 1) / lines_per_page_))
                      : 0;
    last_page_counted_ = 0;
  }
  // Pages between two reports are counted too. By hand in the first pass, a first report of page 3
  // walks over 1, 2 and 3 and adds the two odd ones.
  if (progress.page > last_page_counted_) {
    // By hand, the first pass prints the odd pages and reads past the even
    // ones; the second the other way round.
    for (int page = last_page_counted_ + 1; page <= progress.page; ++page) {
      if (progress.duplex != DuplexMode::kManual ||
          (page % 2 == 1) == progress.first_side) {
        ++pages_printed_;
      }
    }
    last_page_counted_ = progress.page;
  }
  last_ = progress;
  Recompute();
}

void ProgressEstimate::FilePrinted() {
  done_weight_ += file_weight_;
  // Cleared because the weight is now in done_weight_; Recompute would otherwise count the file
  // twice.
  file_weight_ = 0;
  Recompute();
}

void ProgressEstimate::Recompute() {
  double within = 0;
  if (file_pages_ > 0) {
    // The page count is an estimate, so a file that runs longer is held at its full share.
    within = std::min(1.0, static_cast<double>(last_.page) / file_pages_);
  } else if (last_.page > 0) {
    // No count of lines: creeps towards the file's end.
    within = 1.0 - 1.0 / (1.0 + last_.page / 8.0);
  }
  const double total =
      by_size_ ? total_weight_ : static_cast<double>(std::max(1, last_.file_count));
  // Without sizes the files before this one are done, whatever was reported.
  const double done = by_size_ ? done_weight_ : last_.file_index;
  // With sizes of 100 and 300, the first file done and the second half way, this is (100 + 150) /
  // 400 = 0.625.
  const double pass =
      std::min(1.0, total > 0 ? (done + file_weight_ * within) / total : 0.0);
  const int pass_index = last_.first_side ? 0 : 1;
  // Each pass fills its part of the bar: half of the second of two passes gives (1 + 0.5) / 2 =
  // 0.75. The maximum keeps a lower new estimate from moving the bar back.
  fraction_ = std::max(fraction_, std::min(1.0, (pass_index + pass) / passes_));
}

std::string ProgressEstimate::RateText(Clock::time_point now) const {
  if (!started_ || pages_printed_ == 0) return {};
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // An early rate would rest on too short a time. Leaving here also keeps the division below away
  // from the first instants.
  if (seconds < std::chrono::duration<double>(kRateAfter).count()) return {};
  const double rate = pages_printed_ / seconds;
  char text[96];
  std::snprintf(text, sizeof text, "%.1f pages per second", rate);
  std::string line = text;
  const double done = Fraction();
  if (done > 0 && done < 1) {
    // Takes the speed so far as lasting: 30 s for a quarter give 30 * 0.75 / 0.25 = 90, shown as
    // "1 min 30 s left". The check above keeps 0 out of the divisor.
    const long long left = std::llround(seconds * (1 - done) / done);
    if (left >= 60) {
      std::snprintf(text, sizeof text, ", %lld min %lld s left", left / 60, left % 60);
    } else {
      std::snprintf(text, sizeof text, ", %lld s left", left);
    }
    line += text;
  }
  return line;
}

// Counts LF, CR and CR LF each as one line end, so "a\r\nb" has two lines. The file is read in
// blocks, and both flags live outside the loop so that a CR LF split between two blocks still
// counts once.
long long CountLinesOf(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return -1;
  std::vector<char> buffer(1 << 16);
  long long lines = 0;
  bool open_line = false;  // bytes since the last end of line
  bool after_cr = false;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last block is usually short and sets the end-of-file state, yet its bytes are handled
    // before the loop tests the stream again.
    const std::streamsize got = in.gcount();
    for (std::streamsize i = 0; i < got; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == '\n') {
        // The LF of a CR LF ends the line that the CR has counted.
        if (!after_cr) ++lines;
        open_line = false;
        after_cr = false;
      } else if (c == '\r') {
        ++lines;
        open_line = false;
        after_cr = true;
      } else {
        open_line = true;
        after_cr = false;
      }
    }
  }
  if (in.bad()) return -1;
  // A last line without a line end counts as well; an empty file gives 0.
  return lines + (open_line ? 1 : 0);
}

long long SizeOf(const std::string& name) {
  // With an error code these calls report failure without throwing. A folder or a missing file
  // gives -1, and so does a size that cannot be read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return -1;
  const auto size = std::filesystem::file_size(name, error);
  return error ? -1 : static_cast<long long>(size);
}

}  // namespace vekpage

#ifndef VEKPAGE_APP_PROGRESS_ESTIMATE_H_
#define VEKPAGE_APP_PROGRESS_ESTIMATE_H_

// How far a print run has come, from the run's reports: the share of the
// whole job done, the pages printed, their rate and the time left.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "print/listing_geometry.h"
#include "print/print_run.h"

namespace vekpage {

class ProgressEstimate {
 public:
  using Clock = std::chrono::steady_clock;
  // What a file weighs (its size in bytes) and how many lines it has, -1
  // when unknown; each is asked once per file name.
  using FileMeasure = std::function<long long(const std::string& name)>;

  // `size_of` and `lines_of` measure the files.
  ProgressEstimate(FileMeasure size_of, FileMeasure lines_of);

  // The run's files, as the run lists them once it has begun (folders
  // replaced by their files, companions added): their sizes share out each
  // pass. Call before the first Report; without it every file weighs the
  // same.
  void SetFiles(const std::vector<std::string>& names);

  // The lines a page holds, from the run's geometry.
  void SetGeometry(const ListingGeometry& geometry);
  // Every report of the run, at `now`. The first one starts the clock.
  void Report(const PrintProgress& progress, Clock::time_point now);
  // The current file's pass has ended.
  void FilePrinted();
  // The run has ended: the whole is done.
  void Finish() { finished_ = true; }

  // The share done, 0 to 1: every pass an equal part, within a pass the
  // files by their sizes (by their number when no size is known), within a
  // file its pages by the count its lines give. Never goes back; 1 at the
  // end of the last file's last pass, and after Finish.
  double Fraction() const { return finished_ ? 1.0 : fraction_; }
  // The pages put on paper so far (in a two-sided run by hand, the fronts in
  // the first pass and the backs in the second).
  int PagesPrinted() const { return pages_printed_; }
  // "12.5 pages per second, 1 min 20 s left", once `kRateAfter` has passed
  // since the first report and a page has been printed; else empty.
  std::string RateText(Clock::time_point now) const;

  static constexpr std::chrono::seconds kRateAfter{3};

 private:
  struct FileFacts {
    long long bytes = -1;
    long long lines = -1;
    bool lines_asked = false;
  };
  FileFacts& Facts(const std::string& name);
  void Recompute();

  FileMeasure size_of_;
  FileMeasure lines_of_;
  std::map<std::string, FileFacts> facts_;
  long long lines_per_page_ = 0;
  bool started_ = false;
  Clock::time_point start_;
  PrintProgress last_;
  int passes_ = 1;
  // Of the current pass: the weight of the files ended, and the file now.
  double done_weight_ = 0;
  double total_weight_ = 0;
  double file_weight_ = 0;
  int file_pages_ = 1;
  int last_page_counted_ = 0;
  int pages_printed_ = 0;
  double fraction_ = 0;
  bool finished_ = false;
  bool by_size_ = false;
};

// The lines of the file `name` as a listing counts them (LF, CR LF or a lone
// CR ends a line; a last line without an end counts); -1 when it cannot be
// read.
long long CountLinesOf(const std::string& name);
// The size of the file `name` in bytes; -1 when it is no regular file.
long long SizeOf(const std::string& name);

}  // namespace vekpage

#endif  // VEKPAGE_APP_PROGRESS_ESTIMATE_H_

#ifndef VEKPAGE_CLI_PROGRESS_LINE_H_
#define VEKPAGE_CLI_PROGRESS_LINE_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace vekpage {

// A one-line status display on a terminal, rewritten in place with carriage
// returns and blanks (no escape sequences, so it works on any terminal). The
// stream belongs to the caller and must outlive the display.
class ProgressLine {
 public:
  // `columns` is the terminal's width; the text is kept to columns - 1
  // characters so that the terminal never wraps it. Values below 2 mean 80.
  ProgressLine(std::ostream& out, int columns);

  // Replaces the shown text with `text`, cut to the width (UTF-8 aware).
  void Show(std::string_view text);
  // Blanks the line and leaves the cursor at its start. Nothing is written
  // when nothing is shown.
  void Erase();
  bool Shown() const { return shown_ > 0; }
  int Width() const { return width_; }

 private:
  std::ostream& out_;
  int width_;
  std::size_t shown_ = 0;  // characters on the line now
};

// `prefix` followed by `name`, at most `width` characters: when too long, the
// start of `name` gives way to "..." so that its end (the file's own name)
// stays visible; a prefix longer than the width is cut at its end.
std::string FitStatusText(std::string_view prefix, std::string_view name, int width);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_PROGRESS_LINE_H_

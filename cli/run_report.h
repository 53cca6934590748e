#ifndef VEKPAGE_CLI_RUN_REPORT_H_
#define VEKPAGE_CLI_RUN_REPORT_H_

// What the command line shows of a print run: the second-side prompt, the
// progress display, the -v report and the file a failure came from.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line_io.h"
#include "cli/option_parser.h"
#include "cli/options_file.h"
#include "cli/progress_line.h"
#include "device/printer_device.h"
#include "print/print_run.h"

namespace vekpage {

// The question asked on the terminal before the second side is printed, with
// the number of sheets to put back: "Insert page(s) for second side: 12
// sheets [OK/cancel]: ".
std::string SecondSidePrompt(int sheets);
// What a Cancel at that prompt did: "vekpage: printing cancelled; the first
// side (N pages) was printed, the second side was discarded".
std::string CancelledMessage(int first_side_pages);
// The refusal of a two-sided run by hand that has no terminal to ask on.
inline constexpr char kNoPromptTerminal[] =
    "the second-side prompt needs a terminal on stdin; give --yes to print both "
    "sides without asking";

// The binary files found in folders that a run without -v names one by one;
// beyond them it counts them in one line.
inline constexpr std::size_t kNamedFolderSkips = 3;

// True for the answers that mean OK at the second-side prompt: an empty line,
// "ok", "o", "y" or "yes", in any letter case, with blanks around ignored.
bool IsOkAnswer(std::string_view answer);

// The -v line that says where the run's default options came from; `found`
// is FindOptionsFile's answer for the run.
std::string OptionsFileNote(const CommandLineOptions& options,
                            const std::optional<OptionsFileLocation>& found);

// The -v line about the sides, for a PDF or for a printer.
std::string SidesReport(DuplexMode duplex, bool to_pdf);

// The command line's side of a print run. The prompt, the warnings and the
// progress display (on a terminal, unless -q) go to `io.err`, the -v report
// to `report`; the prompt's answer comes from `io.in`. `ask` says whether the
// prompt is asked: without it both sides print. `io` and `report` must
// outlive the observer.
class RunReport : public PrintObserver {
 public:
  RunReport(CommandLineIo& io, const CommandLineOptions& options, bool ask,
            std::ostream& report);

  // Raises UsageError(kNoPromptTerminal) when it would ask but stdin is no
  // terminal: a first side that cannot get its second is paper wasted.
  void SecondSideFollows(const SecondSideRequest& request) override;
  bool ConfirmSecondSide(const SecondSideRequest& request) override;
  void GeometryReady(const ListingGeometry& geometry) override;
  bool Progress(const PrintProgress& progress) override;
  void Warning(const std::string& text) override;
  void Note(const std::string& text) override;
  // Says nothing with -q; with -v names each file left out; else names each
  // file named by hand and up to kNamedFolderSkips found in folders, and
  // more than that in one line: "N binary files skipped; -v names them".
  void BinariesSkipped(const std::vector<SkippedBinary>& files) override;
  void FilePrinted(const std::string& file_name, bool first_side, int pages) override;
  // The command line reads no list back.
  bool WantsFileList() const override { return false; }

  // The run's printer, measured for the -v report; not owned, and may be
  // null (no geometry lines).
  void SetPrinter(PrinterDevice* printer) { printer_ = printer; }

  // Takes the progress display off the terminal, so that a message can be
  // written; it comes back with the next progress.
  void EraseProgress();

  // The file whose pass was under way, empty between passes.
  const std::string& CurrentFile() const { return current_file_; }
  // " (first side)" or " (second side)" in a run by hand, else empty.
  std::string SideOfFailure() const;
  // What the prompt was answered for; nullopt when it did not ask.
  const std::optional<SecondSideRequest>& Asked() const { return asked_; }

 private:
  CommandLineIo& io_;
  std::ostream& report_;
  bool verbose_;
  bool quiet_;
  bool ask_;
  PrinterDevice* printer_ = nullptr;
  std::optional<ProgressLine> progress_;
  std::string current_file_;
  bool first_side_ = true;
  DuplexMode duplex_ = DuplexMode::kManual;
  std::optional<SecondSideRequest> asked_;
};

}  // namespace vekpage

#endif  // VEKPAGE_CLI_RUN_REPORT_H_

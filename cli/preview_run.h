#ifndef VEKPAGE_CLI_PREVIEW_RUN_H_
#define VEKPAGE_CLI_PREVIEW_RUN_H_

// `vekpage --preview FILE...`: the run's pages in the window before they
// print.

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line_io.h"
#include "cli/option_parser.h"
#include "print/print_run.h"

namespace vekpage {

// The window program's exit status after the preview's Print, or OK at the
// second-side prompt; kWindowCancel after Cancel (or Esc, or closing).
inline constexpr int kWindowPrint = 0;
inline constexpr int kWindowCancel = 3;

// The window program's arguments that show the PDF document `pdf` as the
// preview of `files`: "--preview PDF one-sided|two-sided FILE...".
std::vector<std::string> PreviewArguments(const std::string& pdf, bool one_sided,
                                          const std::vector<std::string>& files);
// The arguments that ask the second-side prompt in the window's box:
// "--second-side SHEETS FIRST_SIDE_PAGES".
std::vector<std::string> SecondSideArguments(const SecondSideRequest& request);

// The arguments that show `messages` (what went to stderr: "vekpage: " taken
// off each line, the usage line left out) in the window's error box:
// "--error TEXT".
std::vector<std::string> ErrorArguments(const std::string& messages);

// A print run of the command line as RunCommandLine makes it.
using PrintFunction = std::function<int(const CommandLineOptions&, CommandLineIo&)>;

// The run of `options` (which asks for --preview) with `print`: first into
// a PDF file in a folder of the user's own under TMPDIR (else /tmp), in
// reading order (by hand becomes two pages to a sheet, as on a printer that
// turns the sheets), with the options' paper or else the system's; the
// window program shows it (io.run_window with PreviewArguments); only its
// Print runs `print` again on `options` as given. The folder is removed
// before that. Without a terminal on stdin the second-side prompt is then
// asked in the window's box (SecondSideArguments). Without a terminal on
// stderr, a run that fails shows its messages in the window's error box too
// (ErrorArguments). Returns the exit code of
// the first run when it fails, kExitCancelled after the preview's Cancel
// ("vekpage: the preview was cancelled: nothing printed" on stderr),
// kExitFailed when the window program fails (it has said why), else the
// code of the second run.
int PreviewThenPrint(const CommandLineOptions& options, CommandLineIo& io,
                     const PrintFunction& print);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_PREVIEW_RUN_H_

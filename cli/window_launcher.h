#ifndef VEKPAGE_CLI_WINDOW_LAUNCHER_H_
#define VEKPAGE_CLI_WINDOW_LAUNCHER_H_

// The window is a program of its own, so that the command line loads no GUI
// libraries; `vekpage` hands over to it.

#include <string>
#include <vector>

namespace vekpage {

// Where the window program is, relative to the folder of the `vekpage`
// executable ("../libexec/vekpage/vekpage-window" in both the build tree and
// an installed tree).
extern const char* const kWindowProgramFromBin;

// The window program that goes with the executable `exe_path` (an absolute
// path): kWindowProgramFromBin taken from its folder, with "." and ".."
// resolved by name. Pure string work.
std::string WindowProgramFor(const std::string& exe_path);

// The window program of the running executable (through /proc/self/exe).
// Raises std::runtime_error("cannot find the program's own file: REASON").
std::string WindowProgramPath();

// Replaces the process with `program`, given `files` as its arguments (no
// shell is involved, so no name is ever interpreted). Returns only by
// raising std::runtime_error("cannot open the window: cannot run PROGRAM:
// REASON") when it cannot be started (missing, not executable).
[[noreturn]] void ExecWindowProgram(const std::string& program,
                                    const std::vector<std::string>& files);

// Runs `program` with `args` (no shell), waits for it and returns its exit
// status; 128 + the signal's number when a signal ended it. Raises
// std::runtime_error("cannot open the window: cannot run PROGRAM: REASON")
// when it cannot be started.
int RunWindowProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_WINDOW_LAUNCHER_H_

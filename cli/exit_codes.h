#ifndef VEKPAGE_CLI_EXIT_CODES_H_
#define VEKPAGE_CLI_EXIT_CODES_H_

namespace vekpage {

// Exit codes of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // "vekpage: MESSAGE" on stderr
inline constexpr int kExitUsage = 2;      // bad invocation; usage line on stderr
inline constexpr int kExitCancelled = 3;  // Cancel at the second-side prompt

}  // namespace vekpage

#endif  // VEKPAGE_CLI_EXIT_CODES_H_

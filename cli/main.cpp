// The command-line program, built when there is no window to start: every
// invocation goes to the command line, which prints the usage when there is
// no argument.
#include "cli/command_line.h"

int main(int argc, char** argv) { return vekpage::RunCommandLine(argc, argv); }

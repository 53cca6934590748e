// vekpage: the command line; with no argument, or with --window, it hands
// over to the window program.
#include "cli/command_line.h"

int main(int argc, char** argv) { return vekpage::RunCommandLine(argc, argv); }

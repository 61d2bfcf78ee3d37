// What every tool does with "--help" or "-h" first on its command line, and with
// no arguments where it needs some: its usage on standard output, exit code 0.
// A bad command line still prints the usage on standard error with exit code 2.
#pragma once

namespace toolhelp {

// True when the command line asks for the usage: argv[1] is "--help" or "-h",
// or there is no argument and `none_is_help`.
bool Asked(int argc, char** argv, bool none_is_help = true);
// Prints the usage on standard output; returns 0, the exit code.
int Print(const char* usage);

}  // namespace toolhelp

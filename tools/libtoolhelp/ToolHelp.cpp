/*
 * Recognises a help request by the first argument alone and prints the caller's usage text.
 */
#include "libtoolhelp/ToolHelp.h"

#include <cstdio>
#include <cstring>

namespace toolhelp {

bool Asked(int argc, char** argv, bool none_is_help) {
  // Must come first: without an argument argv[1] is null, which strcmp cannot take.
  if (argc < 2) return none_is_help;
  return std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
}

int Print(const char* usage) {
  std::fputs(usage, stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace toolhelp

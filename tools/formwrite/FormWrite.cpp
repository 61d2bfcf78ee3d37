// formwrite: builds a data container from its JSON description.
//   formwrite desc.json out.win
#include <cstdio>
#include <string>
#include <vector>

#include "libcontainer/ContainerWriter.h"
#include "libtoolhelp/ToolHelp.h"

const char kUsage[] =
    "usage: formwrite DESCRIPTION.json OUTPUT\n"
    "Builds a data container from its JSON description (formdump --json writes one).\n";

// Exit status 2 means wrong arguments; 1 means the build or the save failed, with the reason left
// in error.
int main(int argc, char** argv) {
  if (toolhelp::Asked(argc, argv)) return toolhelp::Print(kUsage);
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!container::Container_WriteFromFile(argv[1], bytes, error)) {
    std::fprintf(stderr, "formwrite: %s\n", error.c_str());
    return 1;
  }
  // The output path is first used here, after the whole container has been built in memory, so a
  // bad description leaves an existing output file as it was.
  if (!container::Container_SaveFile(argv[2], bytes, error)) {
    std::fprintf(stderr, "formwrite: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

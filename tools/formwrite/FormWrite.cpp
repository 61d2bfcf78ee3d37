// formwrite: builds a data container from its JSON description.
//   formwrite desc.json out.win
#include <cstdio>
#include <string>
#include <vector>

#include "libcontainer/ContainerWriter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: formwrite DESCRIPTION.json OUTPUT\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!container::Container_WriteFromFile(argv[1], bytes, error)) {
    std::fprintf(stderr, "formwrite: %s\n", error.c_str());
    return 1;
  }
  if (!container::Container_SaveFile(argv[2], bytes, error)) {
    std::fprintf(stderr, "formwrite: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

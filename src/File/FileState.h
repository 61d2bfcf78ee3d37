// The file module's process state in one object: the names of files opened
// and saved. Private to File/.
#pragma once

#include <string>
#include <vector>

struct FileModuleState {
  // FileLocations.cpp: the names the game opened and saved, newest first.
  struct Locations {
    std::vector<std::string> opened_names;
    std::vector<std::string> saved_names;
  } locations;
};

FileModuleState& File_State();

// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum WholeFileFlags : int {
  // Refuse a symbolic link as the last part of the path.
  kWholeFile_NoFinalLink = 1,
};

// Reads the regular file at `path` into *out. False when it cannot be opened or
// read, is not a regular file (a device such as /dev/zero would be read without
// end, a FIFO would block the open) or holds more than max_size bytes; *out is
// then left empty and *why, when given, says why in words for a log ("it does
// not exist", "it is a folder", ...). The open never blocks.
bool File_ReadWhole(const std::string& path, size_t max_size, std::vector<uint8_t>* out,
                    std::string* why = nullptr, int flags = 0);
bool File_ReadWhole(const std::string& path, size_t max_size, std::string* out, std::string* why = nullptr,
                    int flags = 0);

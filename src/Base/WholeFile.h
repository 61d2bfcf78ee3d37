// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the regular file at `path` into *out. False when it cannot be opened or
// read, is not a regular file (a device such as /dev/zero would be read without
// end) or holds more than max_size bytes; *out is then left empty.
bool File_ReadWhole(const std::string& path, size_t max_size, std::vector<uint8_t>* out);
bool File_ReadWhole(const std::string& path, size_t max_size, std::string* out);

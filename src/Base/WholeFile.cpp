#include "Base/WholeFile.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

template <typename Bytes>
bool ReadWhole(const std::string& path, size_t max_size, Bytes* out) {
  out->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_size) {
    std::fclose(f);
    return false;
  }
  out->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // The file may grow while it is read.
    if (n > max_size - out->size()) {
      ok = false;
      break;
    }
    out->insert(out->end(), buffer, buffer + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

}  // namespace

bool File_ReadWhole(const std::string& path, size_t max_size, std::vector<uint8_t>* out) {
  return ReadWhole(path, max_size, out);
}

bool File_ReadWhole(const std::string& path, size_t max_size, std::string* out) {
  return ReadWhole(path, max_size, out);
}

#include "Base/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string OpenFailure(int error) {
  switch (error) {
    case ENOENT:
      return "it does not exist";
    case EACCES:
      return "it is not readable (permission denied)";
    case ENOTDIR:
      return "a part of its path is not a folder";
    case ELOOP:
      return "it is a symbolic link";
    default:
      return std::strerror(error);
  }
}

// The reason the read failed, or "" when *out holds the file.
template <typename Bytes>
std::string ReadWhole(const std::string& path, size_t max_size, Bytes* out, int flags) {
  out->clear();
  int open_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (flags & kWholeFile_NoFinalLink) open_flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), open_flags);
  if (fd < 0) return OpenFailure(errno);
  struct stat st;
  std::string why;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a folder";
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else if (static_cast<uint64_t>(st.st_size) > max_size) {
    why = "it is too large (" + std::to_string(st.st_size) + " bytes, at most " + std::to_string(max_size) + ")";
  }
  if (why.empty()) {
    out->reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::string("it could not be read: ") + std::strerror(errno);
      if (n <= 0) break;
      // The file may grow while it is read.
      if (static_cast<size_t>(n) > max_size - out->size()) {
        why = "it grew past " + std::to_string(max_size) + " bytes while being read";
        break;
      }
      out->insert(out->end(), buffer, buffer + n);
    }
  }
  close(fd);
  if (!why.empty()) out->clear();
  return why;
}

template <typename Bytes>
bool Read(const std::string& path, size_t max_size, Bytes* out, std::string* why, int flags) {
  std::string reason = ReadWhole(path, max_size, out, flags);
  if (why) *why = reason;
  return reason.empty();
}

}  // namespace

bool File_ReadWhole(const std::string& path, size_t max_size, std::vector<uint8_t>* out, std::string* why,
                    int flags) {
  return Read(path, max_size, out, why, flags);
}

bool File_ReadWhole(const std::string& path, size_t max_size, std::string* out, std::string* why, int flags) {
  return Read(path, max_size, out, why, flags);
}

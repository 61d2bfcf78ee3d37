/*
 * Reads and writes whole files, reads ranges of an open file, and parses bytes held in memory. The
 * calls that take a name map it to a path and then share one full-path routine for reading and one
 * for writing. FileReader keeps a descriptor and the size seen at opening, and checks each range
 * against that size. MemFile owns its bytes and a 32-bit position that may lie outside them, so
 * its reads check the position before touching the data.
 */
#include "IO/FileData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Base/IniFile.h"
#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "IO/FileLocations.h"

namespace {

int64_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return v;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool File_ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  if (path.empty()) return false;
  return File_ReadWhole(path, kFileMaxBytes, out, nullptr, kWholeFile_NoFinalLink);
}

bool File_Load(const char* name, std::vector<uint8_t>* out) { return File_ReadWhole(File_ProgramPath(name), out); }

bool File_LoadFromSaveArea(const char* name, std::vector<uint8_t>* out) {
  return File_ReadWhole(File_SavePath(name), out);
}

bool File_Write(const char* name, const void* data, size_t size) {
  std::string path = File_SavePath(name);
  // An empty path stands for a refused name. The folders come first, since a file cannot be
  // created in a missing one.
  if (path.empty() || !File_CreateDirectoryFor(path)) return false;
  return File_WriteFullPath(path, data, size);
}

bool File_WriteFullPath(const std::string& path, const void* data, size_t size) {
  std::string why;
  if (File_WriteWholeAtomic(path, data, size, &why)) return true;
  RunnerConsole().Output("File write failed: %s: %s\n", path.c_str(), why.c_str());
  return false;
}

// ---- FileReader ----------------------------------------------------------------------

FileReader::~FileReader() {
  if (fd_ >= 0) close(fd_);
}

bool FileReader::Open(const std::string& path) {
  // A second Open on the same object is refused, which keeps the first descriptor from being lost.
  if (fd_ >= 0 || path.empty()) return false;
  // A save of the file still on its way is put in place first.
  File_AwaitWrites();
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file check
  // then turns it away.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // fstat asks about the descriptor, not the path, so the file checked is the file read even if
  // the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > kFileMaxBytes) {
    close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<size_t>(st.st_size);
  return true;
}

bool FileReader::ReadAt(size_t offset, void* destination, size_t count) {
  // Subtracting avoids a wrap in offset + count, and is valid only once offset is known to be
  // within size_. With size_ 100, offset 90 and count 20, 20 > 10 refuses the read.
  if (fd_ < 0 || offset > size_ || count > size_ - offset) return false;
  auto* to = static_cast<uint8_t*>(destination);
  while (count > 0) {
    // pread may give fewer bytes than asked, hence the loop. After a failure the destination may
    // be partly filled.
    const ssize_t n = pread(fd_, to, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file was cut short meanwhile
    to += n;
    offset += static_cast<size_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

// ---- MemFile -------------------------------------------------------------------------

MemFile::MemFile(std::vector<uint8_t> data, bool text_mode) : data_(std::move(data)) {
  // The mark stays in the data: size() counts it and Seek(0, 0) goes back in front of it.
  if (text_mode && data_.size() >= 3 && data_[0] == 0xEF && data_[1] == 0xBB && data_[2] == 0xBF) position_ = 3;
}

MemFile* MemFile::Open(const char* name, const char* mode) {
  std::vector<uint8_t> data;
  if (!File_Load(name, &data) && !File_LoadFromSaveArea(name, &data)) return nullptr;
  // The caller owns the result and gives it back through MemFile_Close.
  return new MemFile(std::move(data), mode && std::strchr(mode, 't'));
}

int32_t MemFile::Seek(int32_t offset, int32_t origin) {
  int32_t old = position_;
  // Worked out in 64 bits and clamped, so no offset overflows. In 100 bytes, offset 10 from origin
  // 2 gives 90; offset -20 from position 10 gives -10. An unknown origin leaves the position
  // alone.
  int64_t next = position_;
  if (origin == 0) next = offset;
  else if (origin == 1) next = int64_t{position_} + offset;
  else if (origin == 2) next = int64_t{size()} - offset;
  position_ = static_cast<int32_t>(Clamp32(next));
  return old;
}

bool MemFile::Eoln() const {
  if (Eof()) return true;
  if (!InData(position_)) return false;
  return data_[position_] == 13 || data_[position_] == 10;
}

int32_t MemFile::ReadChar() {
  int32_t c = InData(position_) ? data_[position_] : 255;
  // Stops at INT32_MAX instead of overflowing.
  if (position_ < INT32_MAX) ++position_;
  return c;
}

int32_t MemFile::Read(void* destination, int32_t element_size, int32_t element_count) {
  int64_t count = int64_t{element_size} * element_count;
  if (count <= 0 || position_ < 0) return 0;
  // Cuts the request to what is left, even inside an element: 4 elements of 4 bytes with 10 bytes
  // left copy 10. Past the end the count becomes negative and the next test returns 0.
  if (position_ + count >= size()) count = size() - int64_t{position_};
  if (count <= 0) return 0;
  std::memcpy(destination, data_.data() + position_, static_cast<size_t>(count));
  position_ += static_cast<int32_t>(count);
  return static_cast<int32_t>(count);
}

int32_t MemFile::ReadReal(double* out) {
  *out = 0;
  while (InData(position_) && std::isspace(data_[position_])) ++position_;
  if (!InData(position_)) return 0;
  // The number's extent within the data: sign, digits, point, digits, exponent.
  int64_t at = position_;
  // Gives 0 outside the data, which matches none of the tested characters, so the scan stops at
  // the end by itself.
  auto peek = [&](int64_t i) { return InData(i) ? data_[i] : uint8_t{0}; };
  int64_t end = at;
  if (peek(end) == '+' || peek(end) == '-') ++end;
  int64_t digits = 0;
  while (IsDigit(peek(end))) ++end, ++digits;
  if (peek(end) == '.') {
    ++end;
    while (IsDigit(peek(end))) ++end, ++digits;
  }
  // A lone sign or point is no number; the position stays in front of it, with the white space
  // already skipped.
  if (digits == 0) return 0;
  if (peek(end) == 'e' || peek(end) == 'E') {
    // The exponent counts only with a digit after it: "12.5e3x" gives 12500 and 6 bytes, while
    // "7e+" gives 7 and leaves the position on the e.
    int64_t e = end + 1;
    if (peek(e) == '+' || peek(e) == '-') ++e;
    if (IsDigit(peek(e))) {
      while (IsDigit(peek(e))) ++e;
      end = e;
    }
  }
  // A bounded copy: the data carries no terminating zero.
  std::string number(data_.begin() + at, data_.begin() + end);
  *out = std::strtod(number.c_str(), nullptr);
  position_ = static_cast<int32_t>(end);
  return static_cast<int32_t>(end - at);
}

MemFile* MemFile_Open(const char* name, const char* mode) { return MemFile::Open(name, mode); }

void MemFile_Close(MemFile* file) { delete file; }

// Whole files: read into one block, worked on, written back whole; and the
// in-memory reader MemFile through which script files opened for reading, file
// digests and saved games are read. Names are mapped by IO/FileLocations.h.
//
// Files of 2 GiB and more are refused: sizes are 32-bit throughout the runner.
// Writes go through a temporary file and a rename, so a failed write never
// leaves a cut-short file in place of the old one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kFileMaxBytes = 0x7fffffff;

// The regular file at the full path; false when it cannot be read.
bool File_ReadWhole(const std::string& path, std::vector<uint8_t>* out);
// The name mapped into the program folder (File_ProgramPath), read whole.
bool File_Load(const char* name, std::vector<uint8_t>* out);
// The name mapped into the save area, read whole.
bool File_LoadFromSaveArea(const char* name, std::vector<uint8_t>* out);
// Writes the bytes to the name mapped into the save area, making its folders;
// false when the name is refused or the file cannot be written whole.
bool File_Write(const char* name, const void* data, size_t size);
// Writes the bytes to a full path (not mapped); false on failure, with the
// reason on the runner's log.
bool File_WriteFullPath(const std::string& path, const void* data, size_t size);

// A regular file opened for reading only the parts a caller needs: a saved
// game is read as far as its own counts reach, however large the file is.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // False when the path is not a regular file that opens for reading (never
  // through a final link, never blocking) or holds more than kFileMaxBytes.
  bool Open(const std::string& path);
  size_t size() const { return size_; }
  // The count bytes at offset; false unless every one was read.
  bool ReadAt(size_t offset, void* destination, size_t count);

 private:
  int fd_ = -1;
  size_t size_ = 0;
};

// A file held whole in memory with a read position. The position may be moved
// outside 0..size by Seek and ReadChar, but no read takes a byte outside the data.
class MemFile {
 public:
  // The name read from the program folder, else the save area (a full path
  // that maps to itself works for both); null when neither reads. With 't' in
  // the mode a UTF-8 byte-order mark is skipped.
  static MemFile* Open(const char* name, const char* mode);
  // A MemFile over bytes already read.
  MemFile(std::vector<uint8_t> data, bool text_mode);

  int32_t Tell() const { return position_; }
  // Origin 0 start, 1 current, 2 end (size minus offset); returns the old position.
  int32_t Seek(int32_t offset, int32_t origin);
  bool Eof() const { return position_ >= size(); }
  // At the end, or on a CR or LF.
  bool Eoln() const;
  // The byte at the position, or 255 outside the data; the position moves on
  // by one either way.
  int32_t ReadChar();
  // Copies up to size × count bytes from the position; returns the byte count.
  int32_t Read(void* destination, int32_t element_size, int32_t element_count);
  // Skips white space and reads a decimal number (sign, digits, '.', exponent);
  // *out gets 0 when none is there. Returns the number's byte count.
  int32_t ReadReal(double* out);

  int32_t size() const { return static_cast<int32_t>(data_.size()); }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  bool InData(int64_t at) const { return at >= 0 && at < size(); }
  std::vector<uint8_t> data_;
  int32_t position_ = 0;
};

MemFile* MemFile_Open(const char* name, const char* mode);
void MemFile_Close(MemFile* file);

// Reading a whole file into memory, and the one way a whole file is written.
#pragma once

#include <cstdio>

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

// The one write path of whole files. The bytes go to a temporary file in the
// same folder ("<name>.tmp-XXXXXX"), which is flushed and synced, renamed over
// the old file, and the folder is synced. A failure at any step removes the
// temporary and keeps the old file as it was; *why says what failed.
// Temporaries of the same file left by a killed writer are removed first.
bool File_WriteWholeAtomic(const std::string& path, const void* data, size_t size, std::string* why = nullptr);

// File_WriteWholeAtomic done by a writer thread: the bytes are copied and the
// call returns at once (true; `why` is not used), while the writer makes the
// temporary, writes, syncs and renames it over the file and syncs the folder,
// taking the files in the order they were given. Until then the file still
// holds its old bytes, so every other reader and writer of the process waits
// first (File_AwaitWrites: the script path mapping and the writers do), as
// does the exit; File_ReadWhole of the same file (by any spelling of its
// path) reads the newest pending bytes instead, without waiting. A step that fails keeps the old file and is logged by
// the next File_AwaitWrites. The write call in use when the save is given
// (File_SetWriteFunction) is the one its writer uses.
bool File_WriteWholeSoon(const std::string& path, const void* data, size_t size, std::string* why = nullptr);
// Waits until every file File_WriteWholeSoon was given is in place (or has
// failed, which is logged). Cheap when none is pending.
void File_AwaitWrites();
// Starts the writer thread, idle, when it is not running yet: done while a
// game loads, so that the frame of the first save does not pay for the thread.
void File_StartWriter();
// Whether a File_WriteWholeSoon write is still pending.
bool File_WritesPending();
// Whether a File_WriteWholeSoon save of the file this path names (however
// spelled) is still on its way; File_ReadWhole of the path then reads its bytes.
bool File_SavePending(const std::string& path);

// Replaces the write call the atomic writer uses (tests inject failures); null
// restores write(2).
using WholeFileWriteFn = long (*)(int fd, const void* data, unsigned long size);
void File_SetWriteFunction(WholeFileWriteFn fn);

// A file written piece by piece through a stream and put in place whole at the
// end, by the same steps as File_WriteWholeAtomic: until Commit the old file is
// untouched, and a writer killed on the way leaves it as it was.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Abandon(); }

  // Starts a new version of `path` holding `initial` (size bytes, may be 0),
  // the stream placed at its end. False when the temporary cannot be made.
  bool Begin(const std::string& path, const void* initial, size_t size, std::string* why = nullptr);
  FILE* stream() const { return stream_; }
  bool active() const { return stream_ != nullptr; }
  const std::string& path() const { return path_; }
  // Puts the written bytes in place of the file. False when any step failed
  // (a full disk, a write error): the old file is kept, the temporary removed.
  bool Commit(std::string* why = nullptr);
  // Drops what was written; the old file is kept.
  void Abandon();

 private:
  std::string path_;
  std::string temp_;
  FILE* stream_ = nullptr;
};

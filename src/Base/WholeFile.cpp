#include "Base/WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Base/BaseState.h"
#include "Base/Console.h"
#include "Base/ProcessReset.h"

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
    // Straight into a buffer of the file's size and one byte more (within
    // max_size), so that the read that fills it also shows where it ends; one
    // that grows while it is read goes on in steps, up to max_size.
    const size_t stated = static_cast<size_t>(st.st_size);
    out->resize(stated > 0 ? std::min(stated + 1, max_size) : 0);
    size_t got = 0;
    for (;;) {
      if (got == out->size()) {
        if (got >= max_size) {
          char extra;
          ssize_t n;
          do n = read(fd, &extra, 1);
          while (n < 0 && errno == EINTR);
          if (n > 0) why = "it grew past " + std::to_string(max_size) + " bytes while being read";
          if (n < 0) why = std::string("it could not be read: ") + std::strerror(errno);
          break;
        }
        // Most files end where their size said: a small read tells, before a
        // larger buffer is zeroed (and its fresh pages touched) for nothing.
        char probe[512];
        ssize_t n;
        do n = read(fd, probe, std::min(sizeof probe, max_size - got));
        while (n < 0 && errno == EINTR);
        if (n < 0) why = std::string("it could not be read: ") + std::strerror(errno);
        if (n <= 0) break;
        out->resize(got + std::min<size_t>(max_size - got, 65536));
        std::memcpy(out->data() + got, probe, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
        continue;
      }
      const size_t asked = out->size() - got;
      ssize_t n = read(fd, out->data() + got, asked);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::string("it could not be read: ") + std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      // A read short of the extra byte that ends right at the stated size is
      // the file's end: on Linux a regular file's read stops short only at its
      // end (or with an error, which no byte past that end can raise), and a
      // file that grew since the fstat is a writer's race that a further read
      // could catch only in the microseconds between. A file of size 0 says
      // nothing (those of /proc), so it is read on to a read of nothing.
      if (got == stated && static_cast<size_t>(n) < asked) break;
    }
    out->resize(got);
  }
  close(fd);
  if (!why.empty()) out->clear();
  return why;
}

// The writer's temporary files are the file's name, ".tmp-" and six characters.
const char kTempMark[] = ".tmp-";
constexpr size_t kTempSuffix = 6;

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// Temporaries left by a write that was killed before its rename.
void RemoveStaleTemporaries(const std::string& path) {
  std::string folder = FolderOf(path);
  size_t cut = path.find_last_of('/');
  std::string prefix = (cut == std::string::npos ? path : path.substr(cut + 1)) + kTempMark;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (struct dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() == prefix.size() + kTempSuffix && n.compare(0, prefix.size(), prefix) == 0) stale.push_back(n);
  }
  closedir(dir);
  for (const std::string& n : stale) {
    std::string p = folder + "/" + n;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(p.c_str());
  }
}

// Makes the rename itself durable.
bool SyncFolder(const std::string& path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// The write call in use now: the one a test put in, else write(2).
WholeFileWriteFn CurrentWrite() { return Base_State().files.write; }

long WriteCall(WholeFileWriteFn write, int fd, const void* data, unsigned long size) {
  if (write) return write(fd, data, size);
  return static_cast<long>(::write(fd, data, size));
}

// An existing regular file keeps its permissions; a new one gets the umask's.
mode_t NewFileMode(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A fresh temporary beside `path`, its descriptor or -1. No write of the file
// may be pending (its temporary is not stale): the writer thread makes its
// own, the other writers wait for it first.
int MakeTemporary(const std::string& path, std::string* temp, std::string* why) {
  RemoveStaleTemporaries(path);
  std::string name = path + kTempMark + "XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = std::string("the temporary file could not be made: ") + std::strerror(errno);
    return -1;
  }
  *temp = buffer.data();
  if (fchmod(fd, NewFileMode(path)) != 0) {
    if (why) *why = std::string("the temporary file's mode could not be set: ") + std::strerror(errno);
    close(fd);
    unlink(temp->c_str());
    return -1;
  }
  return fd;
}

bool WriteAll(WholeFileWriteFn write, int fd, const void* data, size_t size, std::string* why) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    long n = WriteCall(write, fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (why) *why = std::string("it could not be written: ") + (n < 0 ? std::strerror(errno) : "no space left");
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The last steps of both writers: sync and close the temporary, rename it over
// the file and sync the folder. The temporary is removed on failure.
bool PutInPlace(int fd, const std::string& temp, const std::string& path, bool ok, std::string* why) {
  if (ok && fsync(fd) != 0) {
    ok = false;
    if (why) *why = std::string("it could not be synced: ") + std::strerror(errno);
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    if (why) *why = std::string("it could not be closed: ") + std::strerror(errno);
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    if (why) *why = std::string("it could not be renamed into place: ") + std::strerror(errno);
  }
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The new file is in place either way; a failed folder sync only weakens
  // what a power cut would leave, so it is not reported as a failed write.
  SyncFolder(path);
  return true;
}

// Every step of a whole-file write, the temporary made here.
bool WriteWhole(WholeFileWriteFn write, const std::string& path, const void* data, size_t size, std::string* why) {
  std::string temp;
  int fd = MakeTemporary(path, &temp, why);
  if (fd < 0) return false;
  return PutInPlace(fd, temp, path, WriteAll(write, fd, data, size, why), why);
}

// The writes File_WriteWholeSoon left to the writer thread. Never destroyed:
// its thread waits on it until the process ends.
struct WriteQueue {
  struct Job {
    std::string path;
    // The file it replaces, however its path is spelled (EntryOf): worked out
    // only when a read names its file in another spelling.
    std::string entry;
    std::string bytes;      // the caller's bytes, copied: the caller goes on at once
    WholeFileWriteFn write;  // the write call in use when the save was given
  };
  std::mutex lock;
  std::condition_variable work;  // a job was queued
  std::condition_variable done;  // the queue ran dry
  std::deque<Job> jobs;
  Job held;              // the job the writer is doing; its path and bytes are only read until it is done
  bool busy = false;     // the writer holds a job
  bool started = false;  // the writer thread runs
  std::atomic<int32_t> pending{0};  // jobs queued or held, read without the lock
  std::vector<std::string> failures;  // logged by the next File_AwaitWrites
};

void AwaitWritesAtExit();
void ForgetWritesInChild();

// The exit and fork hooks go in with the queue, once a process.
WriteQueue*& TheQueue() {
  static WriteQueue* queue = [] {
    std::atexit(AwaitWritesAtExit);
    pthread_atfork(nullptr, nullptr, ForgetWritesInChild);
    return new WriteQueue;
  }();
  return queue;
}

WriteQueue& Writes() { return *TheQueue(); }

// A forked child has no writer thread, and the parent's saves are not its own:
// it starts with a queue of its own (the old one's lock may be held by a thread
// that is not in the child).
void ForgetWritesInChild() { TheQueue() = new WriteQueue; }

void Writer() {
  WriteQueue& q = Writes();
  std::unique_lock<std::mutex> hold(q.lock);
  for (;;) {
    q.work.wait(hold, [&] { return !q.jobs.empty(); });
    q.held = std::move(q.jobs.front());
    q.jobs.pop_front();
    q.busy = true;
    const WriteQueue::Job& job = q.held;
    hold.unlock();
    std::string why;
    const bool ok = WriteWhole(job.write, job.path, job.bytes.data(), job.bytes.size(), &why);
    hold.lock();
    if (!ok) q.failures.push_back("Could not save file " + job.path + ": " + why);
    q.held = WriteQueue::Job{};
    q.busy = false;
    q.pending.fetch_sub(1, std::memory_order_release);
    if (q.jobs.empty()) q.done.notify_all();
  }
}

// Returns the failures not yet logged.
std::vector<std::string> WaitForWrites() {
  WriteQueue& q = Writes();
  std::unique_lock<std::mutex> hold(q.lock);
  q.done.wait(hold, [&] { return q.jobs.empty() && !q.busy; });
  std::vector<std::string> failures;
  failures.swap(q.failures);
  return failures;
}

// At exit no file given may be lost (exit() from anywhere runs this).
void AwaitWritesAtExit() { WaitForWrites(); }

// Each test starts with no write of an earlier one pending.
void Writes_Reset() {
  if (Writes().pending.load(std::memory_order_acquire) > 0 || !Writes().failures.empty()) WaitForWrites();
}

// The folder entry a save of path replaces: its folder with dots and links
// resolved, then its own name, so that every spelling of one file gives the
// same. A link named by the path is itself replaced, not written through.
std::string EntryOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file(path);
  fs::path folder = fs::absolute(file, error).parent_path();
  if (!error) folder = fs::weakly_canonical(folder, error);
  if (error) return path;
  return (folder / file.filename()).string();
}

// Whether the save is of the file `path` names. The same text names the same
// file; another spelling is compared by folder entry, each worked out once.
bool SameFile(WriteQueue::Job& job, const std::string& path, std::string* entry) {
  if (job.path == path) return true;
  if (entry->empty()) *entry = EntryOf(path);
  if (job.entry.empty()) job.entry = EntryOf(job.path);
  return job.entry == *entry;
}

// The newest save of this file still on its way, by whatever spelling of its
// path it was given, copied into *bytes when given; false when none is.
template <typename Bytes>
bool NewestPending(const std::string& path, Bytes* bytes) {
  WriteQueue& q = Writes();
  if (q.pending.load(std::memory_order_acquire) == 0) return false;
  std::string entry;
  std::lock_guard<std::mutex> hold(q.lock);
  const WriteQueue::Job* newest = nullptr;
  for (auto job = q.jobs.rbegin(); job != q.jobs.rend() && !newest; ++job)
    if (SameFile(*job, path, &entry)) newest = &*job;
  if (!newest && q.busy && SameFile(q.held, path, &entry)) newest = &q.held;
  if (!newest) return false;
  if (bytes) bytes->assign(newest->bytes.begin(), newest->bytes.end());
  return true;
}

template <typename Bytes>
bool Read(const std::string& path, size_t max_size, Bytes* out, std::string* why, int flags) {
  // A save of the file on its way is what the file will hold once renamed
  // into place (a regular file, whatever was there): read from its bytes, the
  // read does not wait for the disk.
  std::string reason;
  if (NewestPending(path, out)) {
    if (out->size() > max_size) {
      reason = "it is too large (" + std::to_string(out->size()) + " bytes, at most " + std::to_string(max_size) + ")";
      out->clear();
    }
  } else {
    // Saves of other files may be on their way (one the path names through a
    // link, say): they land first.
    File_AwaitWrites();
    reason = ReadWhole(path, max_size, out, flags);
  }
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

void File_SetWriteFunction(WholeFileWriteFn fn) { Base_State().files.write = fn; }

bool File_WriteWholeAtomic(const std::string& path, const void* data, size_t size, std::string* why) {
  // A pending write of the file must land first, and its temporary is not stale.
  File_AwaitWrites();
  return WriteWhole(CurrentWrite(), path, data, size, why);
}

namespace {

void StartWriter(WriteQueue& q) {
  if (q.started) return;
  q.started = true;
  std::thread(Writer).detach();
}

}  // namespace

bool File_WriteWholeSoon(const std::string& path, const void* data, size_t size, std::string*) {
  WriteQueue::Job job{path, std::string(), std::string(static_cast<const char*>(data), size), CurrentWrite()};
  WriteQueue& q = Writes();
  std::lock_guard<std::mutex> hold(q.lock);
  StartWriter(q);
  q.jobs.push_back(std::move(job));
  q.pending.fetch_add(1, std::memory_order_release);
  q.work.notify_one();
  return true;
}

void File_AwaitWrites() {
  WriteQueue& q = Writes();
  if (q.pending.load(std::memory_order_acquire) == 0) {
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.failures.empty()) return;
  }
  for (const std::string& line : WaitForWrites()) RunnerConsole().Output("%s\n", line.c_str());
}

void File_StartWriter() {
  WriteQueue& q = Writes();
  std::lock_guard<std::mutex> hold(q.lock);
  StartWriter(q);
}

bool File_WritesPending() { return Writes().pending.load(std::memory_order_acquire) > 0; }

bool File_SavePending(const std::string& path) { return NewestPending<std::string>(path, nullptr); }

bool PendingFile::Begin(const std::string& path, const void* initial, size_t size, std::string* why) {
  Abandon();
  File_AwaitWrites();
  int fd = MakeTemporary(path, &temp_, why);
  if (fd < 0) return false;
  if (size > 0 && !WriteAll(CurrentWrite(), fd, initial, size, why)) {
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  stream_ = fdopen(fd, "w+b");
  if (!stream_) {
    if (why) *why = std::string("the temporary file could not be opened: ") + std::strerror(errno);
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  std::fseek(stream_, 0, SEEK_END);
  path_ = path;
  return true;
}

bool PendingFile::Commit(std::string* why) {
  if (!stream_) {
    if (why) *why = "it is not open";
    return false;
  }
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (!ok && why) *why = std::string("it could not be written: ") + std::strerror(errno);
  // The descriptor outlives the stream so that it can be synced before closing.
  int fd = dup(fileno(stream_));
  std::fclose(stream_);
  stream_ = nullptr;
  std::string temp = std::move(temp_);
  temp_.clear();
  if (fd < 0) {
    unlink(temp.c_str());
    if (why) *why = std::string("it could not be synced: ") + std::strerror(errno);
    return false;
  }
  return PutInPlace(fd, temp, path_, ok, why);
}

void PendingFile::Abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

TDL_PROCESS_RESET(Services, 0, Writes_Reset);

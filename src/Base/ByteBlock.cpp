#include "Base/ByteBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Where `bytes` lie in a file: its path, inode and the offset of the first byte.
// False unless the whole range lies in one mapping of a named file.
bool FileOf(const uint8_t* bytes, size_t size, std::string* path, uint64_t* inode, uint64_t* offset) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return false;
  const uintptr_t first = reinterpret_cast<uintptr_t>(bytes), last = first + size;
  char line[4096 + 256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps)) {
    uintptr_t start = 0, end = 0;
    uint64_t at = 0, node = 0;
    char perms[8] = {};
    int name = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %" SCNx64 " %*s %" SCNu64 " %n", &start, &end, perms, &at,
                    &node, &name) < 5)
      continue;
    if (first < start || last > end || last < first) continue;
    std::string file = line + name;
    while (!file.empty() && (file.back() == '\n' || file.back() == ' ')) file.pop_back();
    // A file replaced or removed since it was mapped is named "... (deleted)".
    if (node == 0 || file.empty() || file[0] != '/' || file.find(" (deleted)") != std::string::npos) break;
    *path = file;
    *inode = node;
    *offset = at + (first - start);
    found = true;
  }
  std::fclose(maps);
  return found;
}

}  // namespace

ByteBlock& ByteBlock::operator=(const ByteBlock& other) {
  if (this != &other) assign(other.data(), other.data() + other.size());
  return *this;
}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this == &other) return *this;
  clear();
  owned_ = std::move(other.owned_);
  mapped_ = std::exchange(other.mapped_, nullptr);
  lead_ = std::exchange(other.lead_, 0);
  size_ = std::exchange(other.size_, 0);
  other.owned_.clear();
  return *this;
}

ByteBlock& ByteBlock::operator=(std::vector<uint8_t> bytes) {
  clear();
  owned_ = std::move(bytes);
  return *this;
}

void ByteBlock::clear() {
  if (mapped_) munmap(mapped_, lead_ + size_);
  mapped_ = nullptr;
  lead_ = size_ = 0;
  owned_.clear();
}

void ByteBlock::assign(const uint8_t* first, const uint8_t* last) {
  // The bytes may be this block's own.
  std::vector<uint8_t> copy(first, last);
  *this = std::move(copy);
}

void ByteBlock::assign(size_t count, uint8_t value) { *this = std::vector<uint8_t>(count, value); }

void ByteBlock::AssignMapped(const uint8_t* bytes, size_t size) {
  std::string path;
  uint64_t inode = 0, offset = 0;
  const long page = sysconf(_SC_PAGESIZE);
  if (size == 0 || page <= 0 || !FileOf(bytes, size, &path, &inode, &offset)) {
    assign(bytes, bytes + size);
    return;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  void* at = MAP_FAILED;
  const uint64_t lead = offset % static_cast<uint64_t>(page);
  // The same file as the one mapped (the path may name another by now), long
  // enough for the whole range.
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_ino) == inode &&
      static_cast<uint64_t>(st.st_size) >= offset + size)
    at = mmap(nullptr, lead + size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(offset - lead));
  if (fd >= 0) close(fd);
  if (at == MAP_FAILED) {
    assign(bytes, bytes + size);
    return;
  }
  // A last check that the mapping shows the same bytes, at both ends.
  const size_t probe = size < 4096 ? size : 4096;
  const uint8_t* mapped = static_cast<uint8_t*>(at) + lead;
  if (std::memcmp(mapped, bytes, probe) != 0 || std::memcmp(mapped + size - probe, bytes + size - probe, probe) != 0) {
    munmap(at, lead + size);
    assign(bytes, bytes + size);
    return;
  }
  clear();
  mapped_ = static_cast<uint8_t*>(at);
  lead_ = static_cast<size_t>(lead);
  size_ = size;
}

bool ByteBlock::operator==(const std::vector<uint8_t>& bytes) const {
  return size() == bytes.size() && (bytes.empty() || std::memcmp(data(), bytes.data(), bytes.size()) == 0);
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Base/ByteBlock.h"
#include "Base/WholeFile.h"
#include "TestUtil.h"

namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A read-only mapping of a file, as the executable's container section is.
struct MappedFile {
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    off_t end = lseek(fd, 0, SEEK_END);
    size = static_cast<size_t>(end);
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (at != MAP_FAILED) bytes = static_cast<const uint8_t*>(at);
  }
  ~MappedFile() {
    if (bytes) munmap(const_cast<uint8_t*>(bytes), size);
  }
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(File_ReadWhole(path, SIZE_MAX, &out)) << path;
  return out;
}

// Bytes mapped from a file become a private mapping of it: the same bytes,
// writable, and writing them changes neither the file nor the mapping they came
// from. Bytes in plain memory, or in a file removed since, are copied.
TEST(ByteBlock, BytesMappedFromAFileAreMappedPrivatelyElseCopied) {
  testutil::TempDir dir;
  const std::vector<uint8_t> content = Pattern(5 * 4096 + 321);
  struct Case {
    const char* name;
    size_t first, size;  // the range of the file taken
    bool removed;        // the file is removed after it was mapped
    bool mapped;
  } cases[] = {
      {"the whole file", 0, content.size(), false, true},
      {"a range off the page boundaries", 5000, 3 * 4096 + 123, false, true},
      {"one byte at the end", content.size() - 1, 1, false, true},
      {"a file removed since it was mapped", 5000, 4096, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("container");
    testutil::WriteFile(path, std::string(content.begin(), content.end()));
    MappedFile file(path);
    ASSERT_NE(file.bytes, nullptr);
    if (c.removed) {
      ASSERT_EQ(std::remove(path.c_str()), 0);
    }
    const std::vector<uint8_t> expected(content.begin() + c.first, content.begin() + c.first + c.size);
    ByteBlock block;
    block.AssignMapped(file.bytes + c.first, c.size);
    EXPECT_EQ(block.Mapped(), c.mapped);
    ASSERT_EQ(block.size(), c.size);
    EXPECT_TRUE(block == expected);
    EXPECT_NE(block.data(), file.bytes + c.first);
    for (size_t i = 0; i + 1 < c.size; i += 997) block.data()[i] ^= 0xFF;
    block.data()[c.size - 1] ^= 0xFF;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.bytes + c.first)) << "the mapping it came from";
    if (!c.removed) {
      EXPECT_EQ(FileBytes(path), content) << "the file";
    }
    EXPECT_EQ(block.data()[c.size - 1], static_cast<uint8_t>(expected.back() ^ 0xFF));
    std::remove(path.c_str());
  }
  const std::vector<uint8_t> plain = Pattern(10000);
  ByteBlock copied;
  copied.AssignMapped(plain.data(), plain.size());
  EXPECT_FALSE(copied.Mapped());
  EXPECT_TRUE(copied == plain);
  EXPECT_NE(copied.data(), plain.data());
}

// A mapped block copies and moves as a block of bytes; clearing it empties it.
TEST(ByteBlock, AMappedBlockCopiesMovesAndClears) {
  testutil::TempDir dir;
  const std::vector<uint8_t> content = Pattern(3 * 4096);
  testutil::WriteFile(dir.File("c"), std::string(content.begin(), content.end()));
  MappedFile file(dir.File("c"));
  ASSERT_NE(file.bytes, nullptr);
  ByteBlock block;
  block.AssignMapped(file.bytes, file.size);
  ASSERT_TRUE(block.Mapped());
  ByteBlock copy = block;
  EXPECT_FALSE(copy.Mapped());
  EXPECT_TRUE(copy == content);
  ByteBlock moved = std::move(block);
  EXPECT_TRUE(moved.Mapped());
  EXPECT_TRUE(moved == content);
  EXPECT_TRUE(block.empty());
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_FALSE(moved.Mapped());
  moved = std::vector<uint8_t>{1, 2, 3};
  EXPECT_TRUE(moved == std::vector<uint8_t>({1, 2, 3}));
}

}  // namespace

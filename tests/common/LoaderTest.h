// A fixture for tests that feed container bytes to the runner's loader: the
// loader, flags, errors and compiled-code tables reset, one test built-in
// registered ("test_builtin", one argument), the console captured in log_.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Both passes over the bytes; true when both succeed.
  bool Load(const std::vector<uint8_t>& bytes);
  // The little-endian word at a byte offset of the loaded block.
  uint32_t BlockWord(uint64_t at) const;

  std::string log_;
};

}  // namespace testutil

// Helpers of the value tests: a fixture that checks the memory manager's live
// counts come back, and builders for values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Value.h"
#include "Platform/MemoryManager.h"

namespace valuetest {

// Every test leaves the memory manager's live blocks and bytes as it found them.
class NoLeakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = MemoryManager::LiveBlocks();
    bytes_ = MemoryManager::LiveBytes();
  }
  void TearDown() override {
    EXPECT_EQ(MemoryManager::LiveBlocks(), blocks_) << "memory-manager blocks leaked";
    EXPECT_EQ(MemoryManager::LiveBytes(), bytes_) << "memory-manager bytes leaked";
  }

 private:
  int64_t blocks_ = 0;
  int64_t bytes_ = 0;
};

// The text of a value as Value_ToText writes it.
inline std::string TextOf(const GameValue& v) {
  char* text = Value_ToNewText(&v);
  std::string s = text;
  MemoryManager::Free(text);
  return s;
}

// Writes cells through the element writes, so the value holds an array.
inline void SetCell(GameValue* v, int32_t row, int32_t column, const GameValue& cell) {
  Value_SetElement(v, &cell, row * kArrayRowStride + column);
}

inline void SetCell(GameValue* v, int32_t row, int32_t column, double d) {
  GameValue cell = Value_Real(d);
  SetCell(v, row, column, cell);
}

}  // namespace valuetest

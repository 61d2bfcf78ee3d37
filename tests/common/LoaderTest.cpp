/*
 * Puts the loader and the process-wide tables it uses into a known state around each test, then
 * runs the loader on bytes held in memory. Load and BlockWord work on the same block in
 * LoadGame_Data.
 */
#include "LoaderTest.h"

#include <cstring>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "Run/LoadGame.h"
#include "Runner/CommandLine.h"

namespace testutil {
namespace {

void TestBuiltin(GameValue&, Instance*, Instance*, int, GameValue*) {}

}  // namespace

void LoaderTest::SetUp() {
  LoadGame_Reset();
  Runner_ResetFlags();
  Error_Reset();
  NativeCode_SetTable(NativeCodeTable{});
  LoadGame_SetCompiledNames(nullptr, nullptr, 0);
  int32_t id;
  // The lookup keeps the second and later tests from registering the name again.
  if (!Function_Find("test_builtin", &id)) Function_Register("test_builtin", TestBuiltin, 1);
  Console_SetEcho(false);
  Console_SetCapture(&log_);
}

void LoaderTest::TearDown() {
  // Detached first, since the console holds a pointer to log_, which dies with the fixture.
  Console_SetCapture(nullptr);
  Console_SetEcho(true);
  NativeCode_SetTable(NativeCodeTable{});
  LoadGame_SetCompiledNames(nullptr, nullptr, 0);
  Error_Reset();
  LoadGame_Reset();
}

bool LoaderTest::Load(const std::vector<uint8_t>& bytes) {
  LoadGame_Data().block = bytes;
  // A failed prepass skips the main pass.
  return LoadGameData_Prepass() && LoadGameData();
}

uint32_t LoaderTest::BlockWord(uint64_t at) const {
  const ByteBlock& block = LoadGame_Data().block;
  uint32_t v = 0;
  // An offset without four whole bytes reads as 0: in a block of 8 bytes, 4 is the last that
  // counts. memcpy allows unaligned offsets.
  if (at + 4 <= block.size()) std::memcpy(&v, block.data() + at, 4);
  return v;
}

}  // namespace testutil

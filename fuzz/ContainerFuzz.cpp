// libFuzzer target for the container reader with every module's chunk reader
// installed. An input of even length is loaded as a game of compiled code (its
// code words are indices; a do-nothing table with the names the game expects
// is installed before the preparation, so the preparation gets past the
// binding check), one of odd length as a game of source texts. Each time the globals are made and the
// game prepared; then the same bytes are read as a debug-info file. Every
// global table is freed after each load, so a leak report points at a reader.
// Any crash or sanitizer report is a finding; a failed load is the expected
// answer to nearly every input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/NativeCode.h"
#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "Object/Object.h"
#include "Core/Container.h"
#include "Run/LoadGame.h"
#include "Runner/CodeCheck.h"
#include "Runner/CommandLine.h"
#include "Variable/Variable.h"

namespace {

// More code entries than this and the table is left out (the check then fails).
constexpr int32_t kMaxTableEntries = 4096;

void DoNothing(Instance*, Instance*) {}
GameValue* ReturnResult(Instance*, Instance*, GameValue* result, int32_t, GameValue**) { return result; }

std::vector<std::string> g_names;
std::vector<NativeCodeEntry> g_entries;

// The table the loaded game expects: each expected name at its index.
void InstallMatchingTable() {
  std::vector<ExpectedCodeName> expected = CodeCheck_ExpectedNames();
  const int64_t wanted = expected.empty() ? 0 : int64_t{expected.back().index} + 1;
  if (wanted > kMaxTableEntries) return;
  const int32_t count = static_cast<int32_t>(wanted);
  g_names.assign(static_cast<size_t>(count), std::string());
  for (const ExpectedCodeName& e : expected) g_names[static_cast<size_t>(e.index)] = e.name;
  g_entries.assign(static_cast<size_t>(count), NativeCodeEntry{nullptr, nullptr, nullptr});
  for (int32_t i = 0; i < count; ++i) {
    const std::string& name = g_names[static_cast<size_t>(i)];
    NativeCodeEntry& entry = g_entries[static_cast<size_t>(i)];
    entry.name = name.c_str();
    if (name.rfind("tdl_Script_", 0) == 0) entry.script = ReturnResult;
    else entry.event = DoNothing;
  }
  NativeCodeTable table;
  table.entries = g_entries.data();
  table.count = count;
  table.compiled = true;
  NativeCode_SetTable(table);
}

// A loaded game never holds an object that is its own ancestor: every walk up
// the parents ends within the table's size.
void CheckParentsEnd() {
  const std::vector<GameObject*> objects = Object_TableOrder();
  for (const GameObject* obj : objects) {
    size_t steps = 0;
    for (const GameObject* p = obj->parent; p; p = p->parent)
      if (++steps > objects.size()) Fuzz_Fail("a loop in the object parents was loaded");
  }
}

void LoadAndPrepare(const uint8_t* data, size_t size, bool compiled) {
  Fuzz_StartInput();
  NativeCodeTable table;
  table.compiled = compiled;
  NativeCode_SetTable(table);
  LoadGame_Data().block.assign(data, data + size);
  if (LoadGameData_Prepass() && LoadGameData()) {
    CheckParentsEnd();
    if (compiled) InstallMatchingTable();
    Variable_Global_Init();
    PrepareGame();
  }
  Fuzz_EndInput();
  NativeCode_SetTable(NativeCodeTable());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One load an input (the two kinds alternate with the input's length), and
  // none for bytes whose chunk list does not hold together: the load's first
  // step refuses them before anything else runs, and the fresh state around a
  // load costs more than the load itself.
  std::vector<ChunkView> chunks;
  std::string error;
  if (Container_WalkChunks(ContainerView(data, size), &chunks, &error)) LoadAndPrepare(data, size, size % 2 == 0);
  DebugInfo_Load(std::vector<uint8_t>(data, data + size));
  return 0;
}

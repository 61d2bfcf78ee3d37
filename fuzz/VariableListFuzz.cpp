// libFuzzer target for the variable list form and the globals' record:
// arbitrary bytes read as a list (first byte even) or as the globals (odd). A
// list that reads must write a form that reads back the same: the second
// writing equals the first byte for byte. A failed read leaves the list empty
// and the running globals as they were.
#include <cstdint>
#include <set>
#include <vector>

#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "Variable/Variable.h"

namespace {

// Names a saved list may refer to; any other name is skipped with its value.
const char* const kNames[] = {"a", "b", "score_total", "names", "x1", "\xC3\xA9t\xC3\xA9"};

// A record may name a variable twice; the list then holds both and the later
// one hides the earlier, so each writing swaps them. Such lists are left out of
// the byte comparison.
bool HasRepeatedNames(const CVariableList& list) {
  std::set<int32_t> ids;
  for (VarNode* node = list.All(); node; node = node->all_next)
    if (!ids.insert(node->id).second) return true;
  return false;
}

void ListRoundTrip(IBuffer* input) {
  CVariableList list;
  if (!list.DeSerialise(input)) {
    if (list.Count() != 0) Fuzz_Fail("a failed list read leaves variables behind");
    return;
  }
  Buffer_Standard first(0, eBuffer_Grow, 1);
  list.Serialise(&first);
  const std::vector<uint8_t> written = Fuzz_Written(first);
  first.Seek(eBuffer_SeekStart, 0);
  CVariableList again;
  if (!again.DeSerialise(&first)) Fuzz_Fail("a written list does not read back");
  if (again.Count() != list.Count()) Fuzz_Fail("a list reads back with another count");
  if (HasRepeatedNames(list)) return;
  Buffer_Standard second(0, eBuffer_Grow, 1);
  again.Serialise(&second);
  if (written != Fuzz_Written(second)) Fuzz_Fail("a list changes when written again");
}

void GlobalsRoundTrip(IBuffer* input) {
  Variable_Global_Init();
  GameValue marker = Value_Real(7.5);
  const int32_t id = Code_Variable_Lookup("a");
  Variable_Global_Write(id, 0, &marker);
  if (!Variable_Global_Deserialise(input)) {
    GameValue kept{};
    Variable_Global_Read(id, 0, &kept);
    if (!kept.IsReal() || kept.real != 7.5) Fuzz_Fail("a failed globals read changes the globals");
    Value_Free(&kept);
    return;
  }
  Buffer_Standard first(0, eBuffer_Grow, 1);
  Variable_Global_Serialise(&first);
  const std::vector<uint8_t> written = Fuzz_Written(first);
  first.Seek(eBuffer_SeekStart, 0);
  if (!Variable_Global_Deserialise(&first)) Fuzz_Fail("written globals do not read back");
  if (HasRepeatedNames(*Variable_Global_List())) return;
  Buffer_Standard second(0, eBuffer_Grow, 1);
  Variable_Global_Serialise(&second);
  if (written != Fuzz_Written(second)) Fuzz_Fail("the globals change when written again");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  for (const char* name : kNames) Code_Variable_Add(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzInput in(data + 1, size - 1);
  if (data[0] & 1) GlobalsRoundTrip(in.buffer);
  else ListRoundTrip(in.buffer);
  Variable_Free();
  return 0;
}

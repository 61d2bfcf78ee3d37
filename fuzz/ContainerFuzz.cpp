// libFuzzer target for the container reader: both passes over arbitrary bytes,
// and the same bytes read as a debug-info file. Any crash or sanitizer report
// is a finding; a failed load is the expected answer to nearly every input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Code/Console.h"
#include "Code/Error.h"
#include "Run/LoadGame.h"
#include "Runner/CommandLine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Console_SetEcho(false);
  Error_State().dialog_enabled = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadGame_Reset();
  Error_State().dialog_enabled = false;
  LoadGame_Data().block.assign(data, data + size);
  if (LoadGameData_Prepass()) LoadGameData();
  DebugInfo_Load(std::vector<uint8_t>(data, data + size));
  return 0;
}

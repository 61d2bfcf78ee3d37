// libFuzzer target for the script compiler: the input's texts (split at zero
// bytes, at most four) become scripts of one table, which each compile with
// the tree engine or the byte-code VM (the first byte's low bit). A text either
// compiles or fails with an error text; nothing is run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core/Code.h"
#include "Base/Flags.h"
#include "Code/CodeExec.h"
#include "Core/ScriptError.h"
#include "Code/VM.h"
#include "FuzzReset.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "Core/CodeEngine.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  Fuzz_StartInput();
  // The VM, or the tree interpreter as "-oldexec" chooses it.
  Flags_Process().use_vm = data[0] & 1;
  Variable_Global_Init();
  InitTDLFunctions();
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  int32_t count = 0;
  for (size_t start = 0; start <= input.size() && count < 4; ++count) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    auto* script = new CScript();
    script->source = input.substr(start, end - start);
    script->has_text = true;
    script->name = "script" + std::to_string(count);
    Script_SetForTest(count, script);
    start = end + 1;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!Script_Data(i)->Prepare() && Code_LastErrorText()[0] == '\0') {
      std::fprintf(stderr, "a script failed to compile without an error text\n");
      std::abort();
    }
  }
  Fuzz_EndInput();
  return 0;
}

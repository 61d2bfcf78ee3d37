#include "Code/CodeState.h"

#include "Base/ProcessReset.h"
#include "Code/CodeExec.h"
#include "Code/VM.h"
#include "Code/VMRun.h"
#include "Variable/Variable.h"

// g++ proves the state constant-initialised, so no static initialiser can see
// it half-made. clang's constant evaluator refuses libstdc++'s std::string in
// it: the fuzz build (clang) initialises it dynamically, before main.
#if defined(__clang__)
CodeState g_codeState;
#else
constinit CodeState g_codeState;
#endif

void Code_ResetState() {
  Code_TreeEngine_Reset();
  VM_Reset();
  g_codeState.lexer = CodeState::Lexer{};
  g_codeState.listing = CodeState::Listing{};
}

TDL_PROCESS_RESET(Code, 121, Code_ResetState);

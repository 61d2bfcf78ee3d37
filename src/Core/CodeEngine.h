// The engines that run script text and byte code: the compiler's phases after
// naming, the byte-code VM and the tree interpreter. The null engine runs
// nothing: each call records a clear error with the code object and fails.
// The code module installs its engines; the code object calls them.
#pragma once

#include "Core/Value.h"

class CCode;
class VMBuffer;
struct CodeNode;
struct Instance;

class ICodeEngine {
 public:
  virtual ~ICodeEngine() = default;
  virtual void Init() = 0;  // VM_Init
  // Lexing to constant folding (a folded constant expression becomes kind 3)
  // and, with the VM enabled, byte-code generation. False with its error
  // recorded through Code_Error.
  virtual bool Compile(CCode* code) = 0;
  // Runs byte code (VM_Exec); reports its own run-time errors. False only when
  // there is no VM (the error recorded).
  virtual bool ExecuteByteCode(CCode* code, Instance* self, Instance* other, GameValue* result) = 0;
  // Walks the tree ("-oldexec"); false on failure with Code_LastError set.
  virtual bool Interpret(CCode* code, Instance* self, Instance* other, GameValue* result) = 0;
  // A buffer of byte code is going: nothing may keep its address.
  virtual void ForgetBuffer(const VMBuffer* /*buffer*/) {}
  // CodeNode_Free of a whole tree.
  virtual void FreeTree(CodeNode* root) = 0;
};

class NullCodeEngine : public ICodeEngine {
 public:
  void Init() override {}
  bool Compile(CCode* code) override;
  bool ExecuteByteCode(CCode* code, Instance*, Instance*, GameValue*) override;
  bool Interpret(CCode* code, Instance*, Instance*, GameValue*) override;
  void FreeTree(CodeNode*) override {}
};

// Installs the engine (not owned); null puts back the null engine.
void Code_SetEngine(ICodeEngine* engine);
ICodeEngine& Code_Engine();
bool Code_EngineInstalled();

// Compiling and running script text in tests through the tree engine.
#pragma once

#include <memory>
#include <string>

#include "Core/Code.h"
#include "Code/CodeExec.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Code/VM.h"
#include "Core/Value.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Core/CodeEngine.h"
#include "Variable/Variable.h"

namespace scripttest {

// Installs the runner's code engine with the VM off ("-oldexec": the trees
// run) and errors kept quiet.
inline void UseTreeEngine(std::string* log) {
  Error_Reset();
  Console_SetEcho(false);
  Console_SetCapture(log);
  Error_State().dialog_enabled = false;
  Runner_Flags().use_vm = 0;
  Code_SetEngine(&Code_VMEngine());
  Variable_Global_Init();
}

// The same with the VM running the code.
inline void UseVMEngine(std::string* log) {
  UseTreeEngine(log);
  Runner_Flags().use_vm = 1;
}

// The text of a value, strings quoted: "ab", 3, 0.5.
inline std::string Show(const GameValue& v) {
  char* text = Value_ToNewText(&v);
  std::string out = text ? text : "";
  MEM_FREE(text);
  return v.IsString() ? "\"" + out + "\"" : out;
}

// The message after "position N: " in the last error, or "" when none.
inline std::string LastMessage() {
  const std::string text = Code_LastErrorText();
  const size_t at = text.find("position ");
  if (at == std::string::npos) return text;
  const size_t colon = text.find(": ", at);
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

// The position the last error names, or -1.
inline int LastPosition() {
  const std::string text = Code_LastErrorText();
  const size_t at = text.find("position ");
  if (at == std::string::npos) return -1;
  return std::atoi(text.c_str() + at + 9);
}

// A compiled code object; `ok` says whether it compiled.
struct Compiled {
  std::string text;
  std::unique_ptr<CCode> code;
  bool ok = false;
};

inline std::unique_ptr<Compiled> Compile(const std::string& text, bool expression) {
  auto c = std::make_unique<Compiled>();
  c->text = text;
  c->code = std::make_unique<CCode>(c->text.c_str(), expression);
  c->ok = c->code->Compile("test");
  return c;
}

// Runs a program for a fresh instance: "ok: <result>" or "error: <message>".
inline std::string RunProgram(const std::string& text, Instance* self = nullptr) {
  auto c = Compile(text, false);
  if (!c->ok) return "compile error: " + LastMessage();
  Instance own(0.0f, 0.0f, 100001, 0, false);
  Instance* inst = self ? self : &own;
  GameValue result{};
  const bool ok = Code_Execute(inst, inst, c->code.get(), &result);
  std::string out = ok ? "ok: " + Show(result) : "error: " + LastMessage();
  Value_Free(&result);
  return out;
}

// Evaluates an expression: its value's text, or "error: <message>".
inline std::string Evaluate(const std::string& text) {
  auto c = Compile(text, true);
  if (!c->ok) return "error: " + LastMessage();
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  GameValue result{};
  const bool ok = Code_Execute(&inst, &inst, c->code.get(), &result);
  std::string out = ok ? Show(result) : "error: " + LastMessage();
  Value_Free(&result);
  return out;
}

}  // namespace scripttest

/*
 * Converts the loosely typed arguments of a script call to C++ values and stores C++ values back
 * into a result. The argument forms read through the header's inline readers, so a missing
 * argument comes out as real 0, or as no text. The setters release what the result held before
 * they write the new kind and value, so a result must be a valid value on entry.
 */
#include "Function/BuiltinArgs.h"

#include <cmath>
#include <cstring>

#include "Core/ScriptError.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"

// The bytes must not view the text that result holds, because that is released before they are
// copied. "ab", a zero byte and "cd" store "ab".
void Builtin_SetText(GameValue& result, std::string_view bytes) {
  // Most results are a character or none: no search for those.
  if (bytes.size() > 1) bytes = bytes.substr(0, bytes.find('\0'));
  else if (bytes.size() == 1 && bytes[0] == '\0') bytes = {};
  Value_Free(&result);
  result.kind = VALUE_STRING;
  // A character read out of a text (or none): one shared block, not a new one.
  result.str = Value_SharedShortText(bytes.data(), bytes.size());
  if (result.str != nullptr) return;
  char* block = static_cast<char*>(MEM_ALLOC(bytes.size() + 1, 0));
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = '\0';
  result.str = block;
}

void Builtin_ReportError(const std::string& message, bool abort) {
  Error_ReportRuntime(message.c_str(), abort);
}

float Builtin_ArgSingle(int argc, const GameValue* args, int i) {
  return static_cast<float>(Builtin_ArgReal(argc, args, i));
}

int32_t Builtin_ArgRounded(int argc, const GameValue* args, int i) {
  return Builtin_RoundToInt32(Builtin_ArgReal(argc, args, i));
}

int32_t Builtin_ArgTruncated(int argc, const GameValue* args, int i) {
  // Truncation comes first, so 2.9 gives 2 and -2.9 gives -2.
  return Real_ToInt32(std::trunc(Builtin_ArgReal(argc, args, i)));
}

bool Builtin_ArgFlag(int argc, const GameValue* args, int i) { return Builtin_ArgReal(argc, args, i) >= 0.5; }

bool Builtin_ArgSingleFlag(int argc, const GameValue* args, int i) {
  // 0.49999999999 becomes 0.5f in single precision and is true here, but false in Builtin_ArgFlag.
  return Builtin_ArgSingle(argc, args, i) >= 0.5f;
}

bool Builtin_ArgStrictFlag(int argc, const GameValue* args, int i) { return Builtin_ArgReal(argc, args, i) > 0.5; }

const char* Builtin_ArgTextOrEmpty(int argc, const GameValue* args, int i) {
  const char* text = Builtin_ArgText(argc, args, i);
  return text ? text : "";
}

bool Builtin_ArgIsString(int argc, const GameValue* args, int i) { return Builtin_Arg(argc, args, i).IsString(); }

void Builtin_SetBool(GameValue& result, bool b) { Builtin_SetReal(result, b ? 1.0 : 0.0); }

void Builtin_SetInstance(GameValue& result, const Instance* inst) {
  Builtin_SetReal(result, inst ? inst->id : kBuiltinTargetNoone);
}

void Builtin_ReportIllegalType(const char* name) {
  Builtin_ReportError(std::string(name) + "( ) error: Illegal type");
}

void Builtin_RegisterTable(const BuiltinEntry* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) Function_Register(rows[i].name, rows[i].routine, rows[i].argument_count);
}

#include "Function/BuiltinArgs.h"

#include <cstring>

#include "Code/Error.h"
#include "Platform/MemoryManager.h"

namespace {
const GameValue kMissingArgument{};
}  // namespace

const GameValue& Builtin_Arg(int argc, const GameValue* args, int i) {
  if (!args || i < 0 || i >= argc) return kMissingArgument;
  return args[i];
}

double Builtin_ArgReal(int argc, const GameValue* args, int i) {
  return Builtin_Arg(argc, args, i).Real();
}

const char* Builtin_ArgText(int argc, const GameValue* args, int i) {
  const GameValue& v = Builtin_Arg(argc, args, i);
  return v.IsString() ? v.str : nullptr;
}

void Builtin_SetReal(GameValue& result, double d) {
  Value_Free(&result);
  result.kind = VALUE_REAL;
  result.real = d;
}

void Builtin_SetText(GameValue& result, std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  Value_Free(&result);
  char* block = static_cast<char*>(MEM_ALLOC(bytes.size() + 1, 0));
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = '\0';
  result.kind = VALUE_STRING;
  result.str = block;
}

int32_t Builtin_RoundToInt32(double d) { return Real_ToInt32(Real_RoundEven(d)); }

void Builtin_ReportError(const std::string& message, bool abort) {
  Error_ReportRuntime(message.c_str(), abort);
}

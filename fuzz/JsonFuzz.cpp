// libFuzzer target for json_decode and json_encode: any text decodes to a map
// (the text itself under "default" when it is no JSON object), which encodes;
// the encoding decodes again, and from there the round trip is stable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Function.h"
#include "Core/Value.h"
#include "FuzzReset.h"
#include "Function/Function_File.h"

namespace {

GameValue Call(const char* name, const GameValue& argument) {
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    std::fprintf(stderr, "%s is not registered\n", name);
    std::abort();
  }
  GameValue arg = GameValue{};
  Value_Copy(&arg, &argument);
  GameValue* args[1] = {&arg};
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, 1, args);
  Value_Free(&arg);
  return result;
}

// The encoding of the map that decoding `text` gives.
std::string RoundTrip(const std::string& text) {
  GameValue in = Value_String(text.c_str());
  GameValue map = Call("json_decode", in);
  Value_Free(&in);
  GameValue encoded = Call("json_encode", map);
  std::string out = encoded.Text();
  Value_Free(&map);
  Value_Free(&encoded);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Fuzz_StartInput();
  InitFileFunctions();
  // The text as a script passes it: up to its first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  const std::string first = RoundTrip(text);
  const std::string second = RoundTrip(first);
  const std::string third = RoundTrip(second);
  if (second != third) {
    std::fprintf(stderr, "json round trip not stable:\n  %s\n  %s\n", second.c_str(), third.c_str());
    std::abort();
  }
  Fuzz_EndInput();
  return 0;
}

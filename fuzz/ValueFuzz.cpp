// libFuzzer target for the saved value form: arbitrary bytes read as a value.
// A value that reads must write a form that reads back to the same value: the
// second writing equals the first byte for byte.
#include <cstdint>
#include <vector>

#include "Core/Value.h"
#include "FuzzBuffer.h"
#include "FuzzReset.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  GameValue value{};
  if (Value_Deserialise(&value, in.buffer)) {
    Buffer_Standard first(0, eBuffer_Grow, 1);
    Value_Serialise(&value, &first);
    const std::vector<uint8_t> written = Fuzz_Written(first);
    first.Seek(eBuffer_SeekStart, 0);
    GameValue again{};
    if (!Value_Deserialise(&again, &first)) Fuzz_Fail("a written value does not read back");
    Buffer_Standard second(0, eBuffer_Grow, 1);
    Value_Serialise(&again, &second);
    if (written != Fuzz_Written(second)) Fuzz_Fail("a value changes when written again");
    Value_Free(&again);
  } else if (!value.IsReal() || value.real != 0.0) {
    Fuzz_Fail("a failed read leaves a value behind");
  }
  Value_Free(&value);
  return 0;
}

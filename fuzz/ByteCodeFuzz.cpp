// libFuzzer target for the check of byte code that did not come from the
// generator: arbitrary bytes read as words (the first byte picks the number of
// texts). Code the check accepts must have every operand inside the buffer and
// every jump on an instruction; any code, accepted or not, lists without reading
// past its end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Console.h"
#include "Core/VMCode.h"
#include "FuzzReset.h"

namespace {

class DropConsole : public tagIConsole {
 public:
  bool Open(int, int) override { return true; }
  void Output(const char*, ...) override {}
};

bool Jumps(uint32_t w) {
  uint8_t op = VM_Op(w);
  return op == VM_B || op == VM_BT || op == VM_BF || op == VM_PUSHENV ||
         (op == VM_POPENV && VM_TypeByte(w) != 0xF0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  int32_t strings = data[0] % 4;
  size_t count = (size - 1) / 4;
  // Exactly the words, so that a read past them is caught.
  std::vector<uint32_t> words(count);
  if (count) std::memcpy(words.data(), data + 1, count * 4);
  Fuzz_StartInput();
  auto bytes = static_cast<int32_t>(count * 4);
  VMCheckResult r = VM_CheckCode(words.data(), bytes, strings);
  if (r.ok) {
    std::vector<bool> starts(count + 1, false);
    starts[count] = true;
    for (size_t i = 0; i < count;) {
      starts[i] = true;
      uint32_t w = words[i];
      size_t operand = VM_HasOperand(w) ? static_cast<size_t>(VM_OperandSize(VM_TypeByte(w)) / 4) : 0;
      if (i + 1 + operand > count) std::abort();
      i += 1 + operand;
    }
    for (size_t i = 0; i < count;) {
      uint32_t w = words[i];
      if (Jumps(w)) {
        int64_t target = static_cast<int64_t>(i) + VM_BranchDistance(w);
        if (target < 0 || target > static_cast<int64_t>(count) || !starts[static_cast<size_t>(target)])
          std::abort();
      }
      if (VM_Op(w) == VM_PUSH && (VM_TypeByte(w) & 0x0F) == VMT_STRING &&
          (static_cast<int32_t>(words[i + 1]) < 0 || static_cast<int32_t>(words[i + 1]) >= strings))
        std::abort();
      i += 1 + (VM_HasOperand(w) ? static_cast<size_t>(VM_OperandSize(VM_TypeByte(w)) / 4) : 0);
    }
  } else if (r.offset < 0 || r.offset >= (bytes ? bytes : 4) || r.message.empty()) {
    std::abort();
  }
  VMBuffer code(words.data(), bytes, false);
  DropConsole console;
  VMStringTable texts(static_cast<size_t>(strings), "t");
  VM_ListBuffer(code, console, &texts);
  Fuzz_EndInput();
  return 0;
}

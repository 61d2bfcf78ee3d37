// libFuzzer target for the debugger link's command parser: the input's first
// byte picks the size of the reads in which the rest arrives; the parser joins
// them and splits commands out, each list is read back, and the commands that
// only read the game state, or set and clear breakpoints, run. Nothing is read
// past the bytes that arrived, and no unit is larger than the input.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Code/VMDebug.h"
#include "Debug/DebugLink.h"
#include "Debug/DebugLinkWire.h"
#include "FuzzBuffer.h"
#include "FuzzReset.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Fuzz_StartInput();
  const size_t piece = size_t{1} + (data[0] & 0x7f) * 37;
  DebugLinkParser parser;
  DebugUnit unit;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    // A copy of each read, as the socket's receive area would hold it.
    std::vector<uint8_t> read(data + at, data + at + n);
    parser.Feed(read.data(), n);
    if (parser.Held() > size) Fuzz_Fail("the parser holds more than arrived");
    while (parser.Next(&unit)) {
      if (unit.bytes.size() > size) Fuzz_Fail("a unit is larger than the input");
      if (unit.kind != DebugUnitKind::Command) continue;
      if (unit.bytes.size() < 12) Fuzz_Fail("a command without its header");
      const uint32_t command = Debug_ReadU32(unit.bytes.data() + 8);
      if (Debug_ReadWordList(unit.bytes.data(), unit.bytes.size()).size() * 4 > unit.bytes.size())
        Fuzz_Fail("a list longer than its packet");
      for (const DebugEvaluation& e : Debug_ReadEvaluations(unit.bytes.data(), unit.bytes.size()))
        if (e.text.size() > unit.bytes.size()) Fuzz_Fail("an expression longer than its packet");
      // Not 9 (it runs the expressions) nor the run controls.
      if (command == 1 || command == 7 || command == 8 || command == 10 || command == 11) {
        DebugWriter w;
        Debug_RunCommand(unit.bytes.data(), unit.bytes.size(), w);
      }
    }
  }
  for (int32_t slot = 0; slot < kVMBreakpointSlots; ++slot)
    if (VM_BreakpointAddress(slot) >= 0) Fuzz_Fail("a breakpoint at an address no code was given");
  Fuzz_EndInput();
  return 0;
}

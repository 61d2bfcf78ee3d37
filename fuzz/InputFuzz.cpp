// libFuzzer target for the two input formats read from outside: record frames
// of a playback file and the virtual-key table of a saved game. A frame that is
// accepted must write back as the same bytes (but for the last string unit,
// which always ends the string); a virtual-key table that loads must save back
// as the bytes it came from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Buffer/Buffer.h"
#include "FuzzReset.h"
#include "IO/IO.h"
#include "IO/IORecord.h"
#include "IO/VirtualKeys.h"

namespace {

constexpr size_t kLastUnitOffset = 2 + 1024 * 2;
constexpr int32_t kVirtualKeyStateBytes = 8 + kVirtualKeySlots * 44;

[[noreturn]] void Fail(const char* what, size_t at) {
  std::fprintf(stderr, "input formats: %s (byte %zu)\n", what, at);
  std::abort();
}

void CheckFrames(const uint8_t* data, size_t size) {
  for (size_t at = 0; at < size; at += kIORecordFrameBytes) {
    uint8_t frame[kIORecordFrameBytes] = {};
    std::memcpy(frame, data + at, std::min(kIORecordFrameBytes, size - at));
    const char* reason = nullptr;
    if (!IORecord_DecodeFrame(frame, &reason)) {
      if (!reason || !*reason) Fail("a refused frame without a reason", at);
      continue;
    }
    if (IO_GetKeyboardString().size() > 1024 * 3) Fail("keyboard string longer than 1024 units", at);
    uint8_t back[kIORecordFrameBytes];
    IORecord_EncodeFrame(back);
    frame[kLastUnitOffset] = frame[kLastUnitOffset + 1] = 0;
    for (size_t i = 0; i < kIORecordFrameBytes; ++i)
      if (back[i] != frame[i]) Fail("frame written back differs", at + i);
  }
}

void CheckVirtualKeys(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return;
  std::vector<uint8_t> bytes(data, data + size);
  Buffer_Standard in(bytes.data(), static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1, false);
  VirtualKeys_Create();
  std::unique_ptr<VirtualKey[]> keys;
  if (!IO_ReadVirtualKeyState(&in, &keys)) return;
  IO_TakeVirtualKeyState(std::move(keys));
  if (static_cast<int32_t>(size) < kVirtualKeyStateBytes) Fail("a table loaded from too few bytes", size);
  Buffer_Standard out(64, eBuffer_Grow, 1);
  IO_SaveVirtualKeyState(&out);
  if (out.position != kVirtualKeyStateBytes) Fail("saved table size", static_cast<size_t>(out.position));
  if (std::memcmp(out.data, data, kVirtualKeyStateBytes) != 0) Fail("table saved back differs", 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_StartInput();
  if (size > 0 && (data[0] & 1)) CheckVirtualKeys(data + 1, size - 1);
  else if (size > 0) CheckFrames(data + 1, size - 1);
  Fuzz_EndInput();
  return 0;
}

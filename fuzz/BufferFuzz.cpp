// libFuzzer target for the buffer operations as scripts call them: a run of
// creations, reads, writes, seeks, peeks, pokes, resizes, copies and fills on a
// few buffers of every kind, each argument chosen by the input (small numbers,
// the edges of the 32-bit range, or any). After each step every buffer must
// keep its position, phase and bytes inside itself; a poked byte peeks back.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Buffer/Buffer.h"
#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "Platform/MemoryManager.h"

namespace {

// Few slots, so that later steps often meet a buffer an earlier step made, and a copy often gets a
// live source and destination.
constexpr int kSlots = 4;
// A script may ask for buffers of any size; the target keeps to sizes that
// leave room for many runs.
constexpr int32_t kMaxCreate = 1 << 16;
// 4194304 bytes. Copies that could pass it are skipped beforehand by GrowsTooFar; growth by any
// other operation is noticed after the step and ends the run.
constexpr int64_t kMaxGrowth = 1 << 22;

// Half the draws are small (-8 to 80), so that offsets often land inside a buffer; a quarter are
// edges and a quarter any value. Once the input is used up, each draw gives its range's minimum,
// so this returns -8.
int32_t Arg(FuzzedDataProvider& in) {
  static const int32_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -65536, -1025, -2, -1, 0, 1, 2, 3, 1023, 1024,
                                   1025, 65535, 65536, 1 << 30, INT32_MAX - 1024, INT32_MAX - 1, INT32_MAX};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
    case 1:
      return in.ConsumeIntegralInRange<int32_t>(-8, 80);
    case 2:
      return kEdges[in.ConsumeIntegralInRange<size_t>(0, std::size(kEdges) - 1)];
    default:
      return in.ConsumeIntegral<int32_t>();
  }
}

// The text passes through c_str(), so it ends at its first zero byte. The caller releases the
// result with Value_Free.
GameValue Value(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) {
    std::string text = in.ConsumeRandomLengthString(24);
    return Value_String(text.c_str());
  }
  static const double kReals[] = {0.0, -0.0, 0.5, -1.0, 255.0, 256.0, 65535.5, -2147483648.0, 4294967295.0,
                                  1e300, -1e300, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0};
  if (in.ConsumeBool()) return Value_Real(kReals[in.ConsumeIntegralInRange<size_t>(0, std::size(kReals) - 1)]);
  return Value_Real(in.ConsumeFloatingPoint<double>());
}

// Gives the buffer id a random slot holds, not the slot's index; -1 if nothing was put there yet.
int32_t Slot(FuzzedDataProvider& in, const int32_t* slots) { return slots[in.ConsumeIntegralInRange<int>(0, kSlots - 1)]; }

// With size 10 and alignment 8, positions up to 17 pass and 18 fails. The sum is made in 64 bits
// so that a size near INT32_MAX cannot overflow it.
void Check(const IBuffer* b) {
  if (b->size < 0) Fuzz_Fail("negative size");
  // Aligning the position may carry it past the end, where the next read or
  // write fails; never further than one alignment step.
  if (b->position < 0 || static_cast<int64_t>(b->position) >= static_cast<int64_t>(b->size) + b->alignment)
    Fuzz_Fail("position outside the buffer");
  // An empty wrap buffer is exempt, since no position lies before its end.
  if (b->kind == eBuffer_Wrap && b->size > 0 && b->position >= b->size) Fuzz_Fail("wrap position at the end");
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 24 & 23 is 16 and
  // fails.
  if (b->alignment < 1 || b->alignment > 1024 || (b->alignment & (b->alignment - 1)) != 0)
    Fuzz_Fail("alignment not a power of two up to 1024");
  if (b->phase < 0 || b->phase >= b->alignment) Fuzz_Fail("phase outside the alignment");
  // The data may begin after the block's start, as long as its last byte still lies within the
  // block.
  if (b->owns && b->block) {
    const uint8_t* start = static_cast<const uint8_t*>(b->block);
    if (b->data < start || b->data + b->size > start + b->block_size) Fuzz_Fail("data outside its block");
  }
}

// Whether copying into the buffer could grow it past the target's bound.
bool GrowsTooFar(const IBuffer* destination, int32_t offset, int32_t count, int32_t source_size) {
  // An empty destination of any kind counts as able to grow. A negative count stands for the whole
  // source; offset 4194300 with count 5 makes 4194305, one past the bound.
  if (destination->kind != eBuffer_Grow && destination->size != 0) return false;
  int64_t n = count < 0 ? source_size : count;
  return (offset > 0 ? offset : 0) + n > kMaxGrowth;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int32_t slots[kSlots] = {-1, -1, -1, -1};
  bool going = true;
  // Drawing the operation uses up at least one byte, so the loop ends even when the chosen slot is
  // empty.
  while (going && in.remaining_bytes() > 0) {
    const int op = in.ConsumeIntegralInRange<int>(0, 13);
    const int s = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
    // Operations 0 and 1 delete this buffer, so they must continue without touching the pointer
    // again.
    IBuffer* b = Buffer_Get(slots[s]);
    if (op == 0) {
      Buffer_Delete(slots[s]);
      int32_t length = Arg(in);
      // Only the upper side is clamped; negative lengths go through as drawn.
      slots[s] = Buffer_Create(length < kMaxCreate ? length : kMaxCreate, in.ConsumeIntegralInRange<int32_t>(-1, 4),
                               Arg(in));
      continue;
    }
    if (op == 1) {
      std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
      Buffer_Delete(slots[s]);
      // No bytes means a null block of size 0, so wrapping nothing is tried too.
      void* block = bytes.empty() ? nullptr : MEM_ALLOC(bytes.size(), 0);
      if (block) std::memcpy(block, bytes.data(), bytes.size());
      slots[s] = Buffer_Wrap(block, static_cast<int32_t>(bytes.size()), true);
      continue;
    }
    if (!b) continue;
    GameValue value{};
    GameValue out{};
    switch (op) {
      case 2:
        value = Value(in);
        b->Write(Arg(in), &value);
        break;
      case 3:
        b->Read(Arg(in), &out);
        break;
      case 4:
        b->Seek(Arg(in), Arg(in));
        break;
      case 5:
        b->Peek(Arg(in), Arg(in), &out);
        break;
      case 6: {
        const int32_t offset = Arg(in);
        const int32_t number = in.ConsumeIntegralInRange<int32_t>(0, 255);
        value = Value_Real(number);
        b->Poke(offset, eBuffer_U8, &value);
        // In a buffer of 16 bytes, offset 20 must read back only if the buffer wraps. Outside
        // offsets are still poked and peeked, but the result isn't compared.
        const bool inside = offset >= 0 && (b->kind == eBuffer_Wrap ? b->size > 0 : offset < b->size);
        b->Peek(offset, eBuffer_U8, &out);
        if (inside && out.Real() != number) Fuzz_Fail("a poked byte does not peek back");
        break;
      }
      case 7: {
        value = Value(in);
        b->Poke(Arg(in), Arg(in), &value);
        break;
      }
      case 8: {
        const int32_t length = Arg(in);
        b->Resize(length < kMaxCreate ? length : kMaxCreate);
        break;
      }
      case 9: {
        // The destination may be the source itself, which also tries overlapping copies.
        IBuffer* d = Buffer_Get(Slot(in, slots));
        const int32_t offset = Arg(in), count = Arg(in), to = Arg(in);
        if (d && !GrowsTooFar(d, to, count, b->size)) b->CopyTo(offset, count, d, to);
        break;
      }
      case 10: {
        value = Value(in);
        const int32_t offset = Arg(in), count = Arg(in), type = Arg(in), stride = Arg(in);
        b->Fill(offset, count, type, &value, stride, in.ConsumeBool());
        break;
      }
      case 11: {
        std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
        // Keeps data() a valid address when no bytes were drawn; length leaves the extra byte out.
        bytes.push_back(0);
        const int32_t length = static_cast<int32_t>(bytes.size()) - 1;
        const int32_t from = Arg(in), count = Arg(in), to = Arg(in);
        if (!GrowsTooFar(b, to, count, length)) b->CopyIn(bytes.data(), length, from, count, to);
        break;
      }
      case 12: {
        int32_t length = 0;
        uint8_t* region = b->CopyRegion(Arg(in), Arg(in), &length);
        // Null must come with length 0, and only then.
        if ((region == nullptr) != (length == 0) || length > b->size) Fuzz_Fail("copied region of a wrong length");
        MEM_FREE(region);
        break;
      }
      default: {
        bool ok = false;
        if (in.ConsumeBool()) b->WriteString(in.ConsumeRandomLengthString(24).c_str());
        MEM_FREE(b->ReadString(&ok));
        break;
      }
    }
    // Both began zeroed, so they can be released here whichever operation ran.
    Value_Free(&value);
    Value_Free(&out);
    // Every slot is checked, not just the chosen one, because a copy changes another buffer.
    for (int32_t slot : slots) {
      if (const IBuffer* each = Buffer_Get(slot)) {
        Check(each);
        if (each->size > kMaxGrowth) going = false;
      }
    }
  }
  // Buffers outlive the call unless deleted, and the next input must start with none.
  Buffer_DeleteAll();
  return 0;
}

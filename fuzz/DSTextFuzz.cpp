// libFuzzer target for the data-structure texts: the first byte picks the kind
// (stack, queue, list, priority queue, grid, map), the rest is the text. A read
// never crashes and never holds more memory than a small multiple of the text
// (no single allocation passes fuzz-check's malloc limit either);
// a text that reads writes a text that reads back and writes the same again.
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "Platform/MemoryManager.h"
#include "Support/DataStructures.h"

// The bytes the heap holds, so that a read's containers are measured too (the
// memory manager counts its own blocks).
size_t HeapBytes() { return __sanitizer_get_current_allocated_bytes(); }

namespace {

template <typename T>
void Check(const char* text, size_t size) {
  T* first = new T();
  size_t heap = HeapBytes();
  MemoryManager::ResetPeak();
  int64_t managed = MemoryManager::LiveBytes();
  bool read = first->ReadString(text);
  // Each value costs at most a few cells per 4 bytes of text; a grid's column
  // table may reach a fixed 1024 columns, and a map makes its fixed table of
  // buckets (two pointers each) with its first entry.
  size_t bound = 64 * size + 65536 + CDS_Map::kDefaultBuckets * 2 * sizeof(void*);
  size_t held = HeapBytes() > heap ? HeapBytes() - heap : 0;
  if (held > bound || static_cast<size_t>(MemoryManager::PeakBytes() - managed) > bound)
    Fuzz_Fail("a read holds far more memory than its text");
  if (read) {
    char* written = first->WriteString();
    T* second = new T();
    if (!second->ReadString(written ? written : "")) Fuzz_Fail("a written text does not read back");
    char* again = second->WriteString();
    if (std::strcmp(written ? written : "", again ? again : "") != 0) Fuzz_Fail("a text changes when written again");
    MEM_FREE(written);
    MEM_FREE(again);
    delete second;
  }
  delete first;
}

}  // namespace

// The grid has no constructor without a size.
struct FuzzGrid : CDS_Grid {
  FuzzGrid() : CDS_Grid(0, 0) {}
};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Fuzz_StartInput();
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text = text.substr(0, text.find('\0'));
  switch (data[0] % 6) {
    case 0: Check<CDS_Stack>(text.c_str(), text.size()); break;
    case 1: Check<CDS_Queue>(text.c_str(), text.size()); break;
    case 2: Check<CDS_List>(text.c_str(), text.size()); break;
    case 3: Check<CDS_Priority>(text.c_str(), text.size()); break;
    case 4: Check<FuzzGrid>(text.c_str(), text.size()); break;
    default: Check<CDS_Map>(text.c_str(), text.size()); break;
  }
  Fuzz_EndInput();
  return 0;
}

// Values to and from byte buffers: the kind word (s32), then a real (f64) and a
// text (string, null as the text made of the byte 4), or an array's row count
// (s32) and each row's length (s32) followed by its values.
//
// Reading trusts nothing: counts that are negative or larger than the bytes left
// could ever hold, nesting past a sane depth, and streams that end early all fail
// the read, leaving the value real 0 and nothing allocated. What a read holds at
// any moment stays within a small multiple of the bytes it has consumed.
#include <vector>

#include "Buffer/Buffer.h"
#include "Core/Value.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxNesting = 512;
// The fewest bytes a serialised value or row takes: its kind word or length.
constexpr int64_t kSmallestItem = 4;

void WriteNumber(IBuffer* buffer, int32_t type, double d) {
  GameValue v = Value_Real(d);
  buffer->Write(type, &v);
}

bool ReadNumber(IBuffer* buffer, int32_t type, double* out) {
  GameValue v{};
  bool ok = buffer->Read(type, &v) == 0;
  *out = v.Real();
  Value_Free(&v);
  return ok;
}

bool ReadCount(IBuffer* buffer, int32_t* count) {
  double d;
  if (!ReadNumber(buffer, eBuffer_S32, &d)) return false;
  *count = Real_ToInt32(d);
  int64_t left = buffer->size > buffer->position ? buffer->size - buffer->position : 0;
  return *count >= 0 && *count <= left / kSmallestItem;
}

// `path` holds the arrays being written: an array that holds itself is written
// as an empty array the second time, so that the stream stays finite.
void Serialise(const GameValue* v, IBuffer* buffer, std::vector<const GameArray*>& path) {
  // An array nested deeper than a reader accepts goes out as real 0; the walk
  // also stays off the stack's end.
  if (v->IsArray() && path.size() >= static_cast<size_t>(kMaxNesting)) {
    GameValue zero{};
    Serialise(&zero, buffer, path);
    return;
  }
  auto kind_word = static_cast<int32_t>(v->kind);
  WriteNumber(buffer, eBuffer_S32, kind_word);
  if (kind_word < 0) return;
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
      WriteNumber(buffer, eBuffer_F64, v->Real());
      buffer->WriteString(v->IsString() ? v->str : nullptr);
      return;
    case VALUE_ARRAY:
      break;
    default:
      return;
  }
  const GameArray* array = v->arr;
  bool cycle = false;
  for (const GameArray* open : path) cycle = cycle || open == array;
  if (!array || cycle) {
    WriteNumber(buffer, eBuffer_S32, 0);
    return;
  }
  path.push_back(array);
  WriteNumber(buffer, eBuffer_S32, array->row_count);
  for (int32_t r = 0; r < array->row_count; ++r) {
    const GameArrayRow& row = array->rows[r];
    int32_t length = row.length > 0 ? row.length : 0;
    WriteNumber(buffer, eBuffer_S32, length);
    for (int32_t c = 0; c < length; ++c) Serialise(&row.items[c], buffer, path);
  }
  path.pop_back();
}

bool ReadArray(GameValue* v, IBuffer* buffer, int32_t depth);

// Reads into v, which holds real 0. On failure v may hold a partial array.
bool Deserialise(GameValue* v, IBuffer* buffer, int32_t depth) {
  double d;
  if (!ReadNumber(buffer, eBuffer_S32, &d)) return false;
  int32_t kind_word = Real_ToInt32(d);
  v->kind = static_cast<uint32_t>(kind_word);
  if (kind_word < 0) return true;
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING: {
      if (!ReadNumber(buffer, eBuffer_F64, &d)) return false;
      bool ok;
      char* text = buffer->ReadString(&ok);
      if (!ok) return false;
      if (v->IsString()) {
        v->str = text;
      } else {
        MEM_FREE(text);
        v->real = d;
      }
      return true;
    }
    case VALUE_ARRAY:
      return ReadArray(v, buffer, depth);
    default:
      return true;
  }
}

// Blocks grow as rows and cells arrive, never to the count a stream claims: a
// claim is only an upper bound, and nested arrays could otherwise each reserve
// room for every byte left and together ask for far more than the input holds.
template <typename T>
T* GrowFor(T* block, int32_t* capacity, int32_t used, int32_t claimed) {
  if (used < *capacity) return block;
  int32_t want = *capacity == 0 ? 4 : (*capacity > claimed / 2 ? claimed : *capacity * 2);
  if (want < used + 1) want = used + 1;
  *capacity = want;
  return static_cast<T*>(MEM_GROW(block, sizeof(T) * static_cast<size_t>(want)));
}

bool ReadRow(GameArrayRow* row, IBuffer* buffer, int32_t depth) {
  int32_t length;
  if (!ReadCount(buffer, &length)) return false;
  int32_t capacity = 0;
  for (int32_t c = 0; c < length; ++c) {
    row->items = GrowFor(row->items, &capacity, c, length);
    // Counted before it is read, so that a partial array is freed whole.
    row->length = c + 1;
    if (!Deserialise(&row->items[c], buffer, depth + 1)) return false;
  }
  // Growth moves the cells: each nested array learns its holder's final place.
  for (int32_t c = 0; c < row->length; ++c)
    if (row->items[c].IsArray() && row->items[c].arr) row->items[c].arr->owner = &row->items[c];
  return true;
}

bool ReadArray(GameValue* v, IBuffer* buffer, int32_t depth) {
  if (depth >= kMaxNesting) return false;
  int32_t row_count;
  if (!ReadCount(buffer, &row_count)) return false;
  GameArray* array = Array_New(v);
  v->arr = array;
  int32_t capacity = 0;
  for (int32_t r = 0; r < row_count; ++r) {
    array->rows = GrowFor(array->rows, &capacity, r, row_count);
    array->row_count = r + 1;
    if (!ReadRow(&array->rows[r], buffer, depth)) return false;
  }
  return true;
}

}  // namespace

void Value_Serialise(const GameValue* v, IBuffer* buffer) {
  if (!v || !buffer) return;
  std::vector<const GameArray*> path;
  Serialise(v, buffer, path);
}

bool Value_Deserialise(GameValue* v, IBuffer* buffer) {
  Value_SetReal(v, 0.0);
  if (!buffer) return false;
  if (Deserialise(v, buffer, 0)) return true;
  Value_SetReal(v, 0.0);
  return false;
}

// Release, copy and element access of values, with the owner and copy-on-write
// rules of shared arrays.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/CoreState.h"
#include "Core/Value.h"
#include "Platform/MemoryManager.h"

namespace {

// Frees an array whose count has reached 0, and every nested array that loses
// its last holder with it. A work list instead of recursion: scripts can nest
// arrays deeper than the stack would hold. Out of line: Value_FreeHeld, which
// releases texts far more often, then saves no registers for it.
[[gnu::noinline]] void Array_Free(GameArray* root) {
  std::vector<GameArray*> pending{root};
  while (!pending.empty()) {
    GameArray* array = pending.back();
    pending.pop_back();
    for (int32_t r = 0; r < array->row_count; ++r) {
      GameArrayRow& row = array->rows[r];
      for (int32_t c = 0; c < row.length; ++c) {
        GameValue& cell = row.items[c];
        if (cell.IsArray() && cell.arr) {
          GameArray* inner = cell.arr;
          --inner->refcount;
          if (inner->owner == &cell) inner->owner = nullptr;
          if (inner->refcount <= 0) pending.push_back(inner);
          cell.kind = VALUE_REAL;
          cell.ptr = nullptr;
        } else {
          Value_Free(&cell);
        }
      }
      MEM_FREE(row.items);
    }
    MEM_FREE(array->rows);
    MEM_FREE(array);
  }
}

void ReleaseString(GameValue* v) {
  if (v->IsString() && v->str) {
    MEM_FREE(v->str);
    v->str = nullptr;
  }
}

void CopyText(GameValue* dst, const char* text) {
  size_t need = std::strlen(text) + 1;
  // A block other values also hold is theirs too: never written over.
  bool reuse = dst->IsString() && dst->str && MemoryManager::GetOwnSize(dst->str) >= need;
  if (!reuse) {
    ReleaseString(dst);
    dst->str = static_cast<char*>(MEM_ALLOC(need, 0));  // the copy fills it whole
  } else {
    MemoryManager::ForgetNote(dst->str);
  }
  std::memmove(dst->str, text, need);
}

// Value_Copy into a value that holds nothing yet, except that a text in one of
// the manager's blocks is held with its source rather than copied: reading a
// long text out of a variable, or storing it, costs the same as a short one.
void ShareCopy(GameValue* out, const GameValue* src) {
  if (src->IsString() && src->str && !out->IsArray()) {
    if (out->IsString() && out->str == src->str) return;
    if (MemoryManager::Share(src->str)) {
      ReleaseString(out);
      out->kind = src->kind;
      out->str = src->str;
      return;
    }
  }
  Value_Copy(out, src);
}

// Copies the rows of src into the empty array dst, cell by cell.
void CopyRows(GameArray* dst, const GameArray* src) {
  if (src->row_count <= 0) return;
  dst->rows = static_cast<GameArrayRow*>(
      MEM_ALLOC(sizeof(GameArrayRow) * static_cast<size_t>(src->row_count), 1));
  dst->row_count = src->row_count;
  for (int32_t r = 0; r < src->row_count; ++r) {
    const GameArrayRow& from = src->rows[r];
    GameArrayRow& to = dst->rows[r];
    if (from.length <= 0) continue;
    to.items = static_cast<GameValue*>(
        MEM_ALLOC(sizeof(GameValue) * static_cast<size_t>(from.length), 1));
    to.length = from.length;
    for (int32_t c = 0; c < from.length; ++c) Value_Copy(&to.items[c], &from.items[c]);
  }
}

void RecordIndexError(const GameArray* array, int32_t row, int32_t column) {
  ArrayIndexErrorRecord& e = g_coreState.array_index_error;
  e.failed = true;
  e.row = row;
  e.column = column;
  e.row_count = array ? array->row_count : 0;
  e.row_length = (array && row >= 0 && row < array->row_count) ? array->rows[row].length : -1;
}

// Makes v an array value with an array it may write into: a new one, or its own
// copy of a shared one. `clone_owned` also copies when v is the owner.
GameArray* WritableArray(GameValue* v, bool clone_owned) {
  if (!v->IsArray()) {
    Value_Free(v);
    v->kind = VALUE_ARRAY;
    v->arr = nullptr;
  }
  GameArray* array = v->arr;
  if (!array) {
    v->arr = Array_New(v);
  } else if (array->refcount != 1 && (clone_owned || array->owner != v)) {
    v->arr = Array_Clone(array, v);
  }
  return v->arr;
}

// Makes entries used..needed-1 of a memory-manager block of T real and zero. The
// block's capacity grows by half again when it runs out, so that writing an array
// one element further at a time stays linear; the length the array reports is
// kept by the caller and never includes the spare entries.
template <typename T>
void ExtendEntries(T** block, int32_t used, int32_t needed) {
  constexpr size_t kMaxEntries = 0x7FFFFFFFu / sizeof(T);
  size_t capacity = *block ? MemoryManager::GetSize(*block) / sizeof(T) : 0;
  size_t want = static_cast<size_t>(needed);
  if (want > capacity) {
    want = std::max(want, std::min(capacity + capacity / 2, kMaxEntries));
    MemoryManager::GrowPointer(reinterpret_cast<void**>(block), sizeof(T) * want, __FILE__,
                               __LINE__);
  }
  // Spare entries are not assumed to be zero: whatever shortens an array may leave
  // them as it likes.
  size_t from = static_cast<size_t>(std::max(used, 0));
  std::memset(static_cast<void*>(*block + from), 0,
              sizeof(T) * (static_cast<size_t>(needed) - from));
}

// The cell at (row, column), growing the row table and the row to reach it; null
// for a negative row or column.
GameValue* ReachCell(GameArray* array, int32_t row, int32_t column) {
  if (row >= array->row_count) {
    ExtendEntries(&array->rows, array->row_count, row + 1);
    array->row_count = row + 1;
  }
  if (row < 0 || column < 0) return nullptr;
  GameArrayRow& r = array->rows[row];
  if (column >= r.length) {
    ExtendEntries(&r.items, r.length, column + 1);
    r.length = column + 1;
  }
  return &r.items[column];
}

}  // namespace

ArrayIndexErrorRecord& ArrayIndexError() { return g_coreState.array_index_error; }

GameValue Value_String(const char* text) {
  GameValue v{};
  v.kind = VALUE_STRING;
  v.str = String_Duplicate(text);
  return v;
}

void Value_SetReal(GameValue* v, double d) {
  Value_Free(v);
  ReleaseString(v);
  v->kind = VALUE_REAL;
  v->real = d;
}

void Value_SetString(GameValue* v, const char* text) {
  if (v->IsArray()) Value_Free(v);
  if (!text) {
    ReleaseString(v);
    v->ptr = nullptr;
  } else {
    if (!v->IsString()) v->ptr = nullptr;
    v->kind = VALUE_STRING;
    CopyText(v, text);
  }
  v->kind = VALUE_STRING;
}

void Value_FreeHeld(GameValue* v) {
  switch (v->Kind()) {
    case VALUE_STRING:
      ReleaseString(v);
      break;
    case VALUE_ARRAY: {
      GameArray* array = v->arr;
      if (array) {
        --array->refcount;
        if (array->owner == v) array->owner = nullptr;
        if (array->refcount <= 0) Array_Free(array);
      }
      v->kind = VALUE_REAL;
      v->ptr = nullptr;
      break;
    }
    default:
      break;
  }
}

void Value_CopyHeld(GameValue* dst, const GameValue* src) {
  if (dst == src) return;
  switch (src->Kind()) {
    case VALUE_STRING:
      if (!src->str) {
        ReleaseString(dst);
        dst->ptr = nullptr;
      } else {
        if (!dst->IsString()) dst->ptr = nullptr;
        CopyText(dst, src->str);
      }
      break;
    case VALUE_ARRAY:
      ReleaseString(dst);
      dst->arr = src->arr;
      if (dst->arr) ++dst->arr->refcount;
      break;
    default:
      ReleaseString(dst);
      dst->real = src->real;
      break;
  }
  dst->kind = src->kind;
}

void Value_CopyDeep(GameValue* dst, const GameValue* src) {
  if (!src->IsArray() || !src->arr) {
    Value_Copy(dst, src);
    return;
  }
  if (dst == src) return;
  ReleaseString(dst);
  GameArray* copy = Array_New(dst);
  CopyRows(copy, src->arr);
  dst->kind = src->kind;
  dst->arr = copy;
}

GameArray* Array_New(const GameValue* owner) {
  auto* array = static_cast<GameArray*>(MEM_ALLOC(sizeof(GameArray), 1));
  array->refcount = 1;
  array->owner = owner;
  return array;
}

GameArray* Array_Clone(GameArray* array, const GameValue* owner) {
  if (!array) return nullptr;
  GameArray* copy = Array_New(owner);
  CopyRows(copy, array);  // a row of length 0 or less comes out empty
  --array->refcount;
  return copy;
}

bool Value_GetElement(GameValue* out, GameValue* src, int32_t index) {
  if (!src->IsArray()) {
    ShareCopy(out, src);
    return true;
  }
  GameArray* array = src->arr;
  if (array && !array->owner) array->owner = src;
  if (index == -1) {
    Value_Copy(out, src);
    return true;
  }
  int32_t row = index / kArrayRowStride;
  int32_t column = index % kArrayRowStride;
  if (array && row >= 0 && row < array->row_count && column >= 0 &&
      column < array->rows[row].length) {
    ShareCopy(out, &array->rows[row].items[column]);
    return true;
  }
  RecordIndexError(array, row, column);
  Value_SetReal(out, 0.0);
  return false;
}

void Value_SetElement(GameValue* dst, const GameValue* src, int32_t index) {
  if (dst == src && index == -1) return;
  // The source may live inside the destination's array, which the steps below
  // can release or move: take the copy first.
  if (index == -1 && dst->IsArray() && src->IsArray() && src->arr && !src->arr->owner)
    src->arr->owner = src;
  GameValue copy{};
  ShareCopy(&copy, src);
  if (index == -1) {
    Value_Free(dst);
    ReleaseString(dst);
    *dst = copy;
    return;
  }
  GameArray* array = WritableArray(dst, false);
  int32_t row = index / kArrayRowStride;
  int32_t column = index % kArrayRowStride;
  GameValue* cell = ReachCell(array, row, column);
  if (!cell) {
    RecordIndexError(array, row, column);
    Value_Free(&copy);
    return;
  }
  Value_Free(cell);
  ReleaseString(cell);
  *cell = copy;
}

GameValue* Value_ElementRef(GameValue* v, int32_t index) {
  GameArray* array = WritableArray(v, true);
  return ReachCell(array, index / kArrayRowStride, index % kArrayRowStride);
}

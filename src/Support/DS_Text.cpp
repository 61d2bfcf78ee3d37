// The text forms of the data structures. Stacks, queues, lists, priority queues
// and grids write a little-endian stream (a tag per kind, header fields, then
// values) as upper-case hexadecimal; maps write records of their own.
//
// Readers trust nothing: every count is checked against the bytes that remain
// (each value takes at least its 4-byte kind word), queue indices must lie
// inside their capacity, arrays nest at most kMaxNesting deep, and only kind
// words this system writes are accepted. A text that fails these checks is
// refused like a text of another kind: the read gives false and changes nothing.
#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/MemoryManager.h"
#include "Support/DataStructures.h"
#include "Support/Stream.h"

namespace {

enum : int32_t {
  kTagStack = 101,
  kTagQueue = 201,
  kTagList = 301,
  kTagPriority = 501,
  kTagGrid = 601,
};

constexpr int32_t kMaxNesting = 512;
constexpr int64_t kSmallestValue = 4;

// ---- Writing -----------------------------------------------------------------------

// `path` holds the arrays being written: one met again inside itself is
// written with no rows, so that the text stays finite.
void WriteValue(CStream* s, const GameValue* v, std::vector<const GameArray*>& path) {
  CStream_WriteInt32(s, static_cast<int32_t>(v->kind));
  switch (v->kind) {
    case VALUE_REAL:
      CStream_WriteDouble(s, v->real);
      return;
    case VALUE_STRING:
      CStream_WriteString(s, v->str);
      return;
    case VALUE_ARRAY: {
      const GameArray* a = v->arr;
      bool again = a && std::find(path.begin(), path.end(), a) != path.end();
      if (!a || again || path.size() >= static_cast<size_t>(kMaxNesting)) {
        CStream_WriteInt32(s, 0);
        return;
      }
      path.push_back(a);
      CStream_WriteInt32(s, a->row_count);
      for (int32_t r = 0; r < a->row_count; ++r) {
        const GameArrayRow& row = a->rows[r];
        int32_t length = std::max(row.length, 0);
        CStream_WriteInt32(s, length);
        for (int32_t c = 0; c < length; ++c) WriteValue(s, &row.items[c], path);
      }
      path.pop_back();
      return;
    }
    default:
      return;  // a marked real: the kind word alone
  }
}

char* FinishText(CStream* s) {
  char* text = nullptr;
  CStream_ToHex(s, &text);
  CStream_Free(s);
  return text;
}

template <typename F>
char* WriteBinary(int32_t tag, F body) {
  CStream* s = CStream_Create(0);
  CStream_WriteInt32(s, tag);
  std::vector<const GameArray*> path;
  body(s, path);
  return FinishText(s);
}

void WriteValues(CStream* s, const std::vector<GameValue>& items, int32_t n, std::vector<const GameArray*>& path) {
  GameValue zero{};
  for (int32_t i = 0; i < n; ++i) {
    auto at = static_cast<size_t>(i);
    WriteValue(s, at < items.size() ? &items[at] : &zero, path);
  }
}

// ---- Reading ------------------------------------------------------------------------

struct Reader {
  CStream* s;

  int64_t Remaining() const {
    int64_t capacity = CStream_GetCapacity(s), position = CStream_GetPosition(s);
    return position >= 0 && position < capacity ? capacity - position : 0;
  }
  // A count of things each at least `unit` bytes long, checked against the rest.
  bool Count(int32_t* n, int64_t unit = kSmallestValue) {
    *n = CStream_ReadInt32(s);
    return *n >= 0 && *n <= Remaining() / unit;
  }

  // Reads one value into out (zero on entry). False for a text this system
  // could not have written.
  bool Value(GameValue* out, int32_t depth) {
    auto kind = static_cast<uint32_t>(CStream_ReadInt32(s));
    if (kind == VALUE_REAL) {
      out->kind = VALUE_REAL;
      out->real = CStream_ReadDouble(s);
      return true;
    }
    if (kind == VALUE_STRING) {
      out->kind = VALUE_STRING;
      out->str = CStream_ReadString(s);
      return true;
    }
    if (kind == VALUE_ARRAY) {
      if (depth >= kMaxNesting) return false;
      out->kind = VALUE_ARRAY;
      out->arr = Array_New(out);
      int32_t rows;
      if (!Count(&rows)) return false;
      if (rows == 0) return true;
      GameArray* a = out->arr;
      a->rows = static_cast<GameArrayRow*>(MEM_ALLOC(sizeof(GameArrayRow) * static_cast<size_t>(rows), 1));
      a->row_count = rows;
      for (int32_t r = 0; r < rows; ++r) {
        int32_t length;
        if (!Count(&length)) return false;
        if (length == 0) continue;
        GameArrayRow& row = a->rows[r];
        row.items = static_cast<GameValue*>(MEM_ALLOC(sizeof(GameValue) * static_cast<size_t>(length), 1));
        row.length = length;
        for (int32_t c = 0; c < length; ++c)
          if (!Value(&row.items[c], depth + 1)) return false;
      }
      a->owner = nullptr;  // the value moves into its slot later
      return true;
    }
    // A nested-structure mark: the kind word alone, real 0.
    if ((kind & VALUE_KIND_MASK) != 0) return false;
    out->kind = kind;
    out->real = 0;
    return true;
  }

  bool Values(std::vector<GameValue>* out, int32_t n) {
    out->resize(static_cast<size_t>(n));
    for (GameValue& v : *out)
      if (!Value(&v, 0)) return false;
    return true;
  }
};

void FreeValues(std::vector<GameValue>* values) {
  for (GameValue& v : *values) Value_Free(&v);
  values->clear();
}

// Decodes the text and checks its tag; null (nothing to read) otherwise.
CStream* Open(const char* text, int32_t tag) {
  if (!text) return nullptr;
  CStream* s = CStream_Create(0);
  CStream_FromHex(s, text);
  if (CStream_ReadInt32(s) != tag) {
    CStream_Free(s);
    return nullptr;
  }
  return s;
}

// Puts read values into the first slots of a structure's storage, which grows
// to hold them; what lies beyond stays as it was.
void Store(std::vector<GameValue>& items, std::vector<GameValue>& read) {
  if (items.size() < read.size()) items.resize(read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    Value_Free(&items[i]);
    items[i] = read[i];
    if (items[i].IsArray() && items[i].arr) items[i].arr->owner = &items[i];
  }
  read.clear();
}

// Reads `n` values, or frees what it read and gives false.
bool ReadAll(Reader& r, std::vector<GameValue>* out, int32_t n) {
  if (r.Values(out, n)) return true;
  FreeValues(out);
  return false;
}

}  // namespace

// ---- The binary forms ----------------------------------------------------------------

namespace {

// Stacks and lists share one form: the count, then that many values.
template <class DS>
char* WriteCounted(const DS& ds, int32_t tag) {
  return WriteBinary(tag, [&ds](CStream* s, std::vector<const GameArray*>& path) {
    CStream_WriteInt32(s, ds.count);
    WriteValues(s, ds.items, ds.count, path);
  });
}

template <class DS>
bool ReadCounted(DS& ds, const char* text, int32_t tag) {
  CStream* s = Open(text, tag);
  if (!s) return false;
  Reader r{s};
  int32_t n;
  std::vector<GameValue> read;
  bool ok = r.Count(&n) && ReadAll(r, &read, n);
  CStream_Free(s);
  if (!ok) return false;
  Store(ds.items, read);
  ds.count = ds.capacity = n;
  return true;
}

}  // namespace

char* CDS_Stack::WriteString() const { return WriteCounted(*this, kTagStack); }

bool CDS_Stack::ReadString(const char* text) { return ReadCounted(*this, text, kTagStack); }

char* CDS_Queue::WriteString() const {
  return WriteBinary(kTagQueue, [this](CStream* s, std::vector<const GameArray*>& path) {
    CStream_WriteInt32(s, tail);
    CStream_WriteInt32(s, head);
    CStream_WriteInt32(s, capacity);
    WriteValues(s, items, capacity, path);
  });
}

bool CDS_Queue::ReadString(const char* text) {
  CStream* s = Open(text, kTagQueue);
  if (!s) return false;
  Reader r{s};
  int32_t t = CStream_ReadInt32(s), h = CStream_ReadInt32(s), n;
  std::vector<GameValue> read;
  bool ok = r.Count(&n) && h >= 0 && h <= t && t <= n && ReadAll(r, &read, n);
  CStream_Free(s);
  if (!ok) return false;
  Store(items, read);
  tail = t;
  head = h;
  capacity = n;
  return true;
}

char* CDS_List::WriteString() const { return WriteCounted(*this, kTagList); }

bool CDS_List::ReadString(const char* text) {
  const int32_t old_count = count;
  if (!ReadCounted(*this, text, kTagList)) return false;
  EmptyPast(old_count);
  return true;
}

char* CDS_Priority::WriteString() const {
  return WriteBinary(kTagPriority, [this](CStream* s, std::vector<const GameArray*>& path) {
    CStream_WriteInt32(s, count);
    WriteValues(s, priorities, count, path);
    WriteValues(s, values, count, path);
  });
}

bool CDS_Priority::ReadString(const char* text) {
  CStream* s = Open(text, kTagPriority);
  if (!s) return false;
  Reader r{s};
  int32_t n;
  std::vector<GameValue> read_priorities, read_values;
  bool ok = r.Count(&n, 2 * kSmallestValue) && ReadAll(r, &read_priorities, n);
  if (ok && !ReadAll(r, &read_values, n)) {
    FreeValues(&read_priorities);
    ok = false;
  }
  CStream_Free(s);
  if (!ok) return false;
  Store(priorities, read_priorities);
  Store(values, read_values);
  count = value_capacity = priority_capacity = n;
  return true;
}

char* CDS_Grid::WriteString() const {
  return WriteBinary(kTagGrid, [this](CStream* s, std::vector<const GameArray*>& path) {
    CStream_WriteInt32(s, width);
    CStream_WriteInt32(s, height);
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) WriteValue(s, Cell(x, y), path);
  });
}

bool CDS_Grid::ReadString(const char* text) {
  CStream* s = Open(text, kTagGrid);
  if (!s) return false;
  Reader r{s};
  int32_t w = CStream_ReadInt32(s), h = CStream_ReadInt32(s);
  // A side may exceed what the bytes hold only when the grid has no cells at
  // all, and then within a small bound: the column table is still made.
  int64_t room = std::max<int64_t>(r.Remaining() / kSmallestValue, 1024);
  bool ok = w >= 0 && h >= 0 && w <= room && h <= room && int64_t{w} * h <= r.Remaining() / kSmallestValue;
  std::vector<GameValue> read;
  ok = ok && ReadAll(r, &read, w * h);
  CStream_Free(s);
  if (!ok) return false;
  Reshape(w, h);
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h; ++y) {
      GameValue* cell = Cell(x, y);
      Value_Free(cell);
      *cell = read[static_cast<size_t>(x) * static_cast<size_t>(h) + static_cast<size_t>(y)];
      if (cell->IsArray() && cell->arr) cell->arr->owner = cell;
    }
  }
  return true;
}

// ---- The map form --------------------------------------------------------------------

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string* out, uint8_t b) {
  out->push_back(kHexDigits[b >> 4]);
  out->push_back(kHexDigits[b & 15]);
}

// The double's bytes from the most significant down, stopping where only
// zero bytes remain: 1 gives 3FF0, 0 gives nothing.
void AppendRealHex(std::string* out, double d) {
  uint8_t bytes[8];
  std::memcpy(bytes, &d, 8);
  int last = 0;  // index (little-endian) of the lowest non-zero byte
  while (last < 8 && bytes[last] == 0) ++last;
  for (int i = 7; i >= last; --i) AppendHexByte(out, bytes[i]);
}

void AppendField(std::string* out, const GameValue* v) {
  if (v->kind == VALUE_STRING) {
    for (const char* p = v->Text(); *p; ++p) AppendHexByte(out, static_cast<uint8_t>(*p));
    return;
  }
  AppendRealHex(out, v->Kind() == VALUE_REAL ? v->real : 0.0);
}

bool FieldEnd(char c) { return c == '\0' || c == ':' || c == ','; }

uint8_t MapNibble(char c) {
  auto u = static_cast<uint8_t>(c);
  return static_cast<uint8_t>((u & 0x40) ? (u & 15) + 9 : (u & 15));
}

// n characters up to the field's end give n / 2 bytes; the position moves past
// the pairs decoded.
std::string HexToString(const char** at) {
  const char* p = *at;
  size_t n = 0;
  while (!FieldEnd(p[n])) ++n;
  std::string bytes;
  bytes.reserve(n / 2);
  for (size_t i = 0; i + 1 < n; i += 2)
    bytes.push_back(static_cast<char>(16 * MapNibble(p[i]) + MapNibble(p[i + 1])));
  *at = p + (n / 2) * 2;
  return bytes;
}

uint8_t RealNibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Pairs fill the double from its most significant byte down; a field longer
// than the double's 8 bytes is read no further.
double HexToReal(const char** at) {
  const char* p = *at;
  uint8_t bytes[8] = {};
  int filled = 0;
  while (!FieldEnd(*p)) {
    uint8_t hi = RealNibble(*p++);
    uint8_t lo = 0;
    if (!FieldEnd(*p)) lo = RealNibble(*p++);
    if (filled < 8) bytes[7 - filled++] = static_cast<uint8_t>(16 * hi + lo);
  }
  *at = p;
  double d;
  std::memcpy(&d, bytes, 8);
  return d;
}

GameValue ReadField(const char** at, bool is_string) {
  if (is_string) return Value_String(HexToString(at).c_str());
  return Value_Real(HexToReal(at));
}

}  // namespace

char* CDS_Map::WriteString() const {
  std::string out;
  ForEach([&out](MapEntry* e) {
    if (!out.empty()) out.push_back(',');
    out.push_back(static_cast<char>('0' + (e->key.kind == VALUE_STRING ? 1 : 0) +
                                    (e->value.kind == VALUE_STRING ? 2 : 0)));
    out.push_back(':');
    AppendField(&out, &e->key);
    out.push_back(':');
    AppendField(&out, &e->value);
  });
  auto* text = static_cast<char*>(MEM_ALLOC(out.size() + 1, 1));
  std::memcpy(text, out.data(), out.size());
  return text;
}

bool CDS_Map::ReadString(const char* text) {
  RemoveAll();
  if (!text) return true;
  const char* p = text;
  while (*p) {
    int flags = static_cast<unsigned char>(*p) - '0';
    ++p;
    if (*p) ++p;  // the character after the flag
    GameValue key = ReadField(&p, flags & 1);
    if (*p) ++p;
    GameValue value = ReadField(&p, flags & 2);
    Append(&key, &value);
    Value_Free(&key);
    Value_Free(&value);
    if (!*p) break;
    ++p;
  }
  return true;
}

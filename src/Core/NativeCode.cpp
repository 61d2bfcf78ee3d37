// The native code table, its binding check and the element helpers of
// compiled code.
#include "Core/NativeCode.h"

#include <vector>

#include "Core/CoreState.h"
#include "Core/ScriptError.h"
#include "Platform/MemoryManager.h"


// Replaces the whole struct at once, so entries, count and compiled flag change together for the
// lookups below.
void NativeCode_SetTable(const NativeCodeTable& table) { g_coreState.native = table; }

const NativeCodeTable& NativeCode_Table() { return g_coreState.native; }

bool NativeCode_IsCompiled() { return g_coreState.native.compiled; }

const NativeCodeEntry* NativeCode_Entry(int32_t index) {
  // Tests the entries pointer as well as the range, so an index gives null when no entries are
  // installed, whatever count says.
  if (g_coreState.native.entries == nullptr || index < 0 || index >= g_coreState.native.count) return nullptr;
  return &g_coreState.native.entries[index];
}

bool NativeCode_CheckBinding(const std::vector<std::string>& code_entry_names,
                             std::string* error) {
  // A table without entries counts as empty, so the name loop below cannot reach a null pointer.
  const size_t table_count = g_coreState.native.entries ? static_cast<size_t>(g_coreState.native.count) : 0;
  // Names are compared over the shorter length before the counts, so a differing name is reported
  // first. With a, b, c against a, c the message is about entry 1, not about 3 against 2.
  const size_t common =
      code_entry_names.size() < table_count ? code_entry_names.size() : table_count;
  for (size_t i = 0; i < common; ++i) {
    // A null name is compared as the empty text and matches only an empty container name.
    const char* name = g_coreState.native.entries[i].name ? g_coreState.native.entries[i].name : "";
    if (code_entry_names[i] != name) {
      if (error)
        *error = "code entry " + std::to_string(i) + " is \"" + code_entry_names[i] +
                 "\" but the compiled code has \"" + name + "\"";
      return false;
    }
  }
  if (code_entry_names.size() != table_count) {
    if (error) {
      *error = "the container has " + std::to_string(code_entry_names.size()) +
               " code entries but the compiled code has " + std::to_string(table_count);
      // The common length is also the index of the first surplus item in the longer list: 5
      // container names against 3 entries names code entry 3.
      if (code_entry_names.size() > table_count)
        *error += "; first without compiled code: code entry " + std::to_string(common) +
                  " \"" + code_entry_names[common] + "\"";
      else
        *error += "; first without a code entry: \"" +
                  std::string(g_coreState.native.entries[common].name ? g_coreState.native.entries[common].name
                                                           : "") +
                  "\" at " + std::to_string(common);
    }
    return false;
  }
  if (error) error->clear();
  return true;
}

// --- Element access --------------------------------------------------------------

GameValue Code_ReadElement(const GameValue* v, int32_t row, int32_t column) {
  if (v == nullptr || !v->IsArray()) {
    Error_Fatal("trying to index variable that is not an array");
    return Value_Real(0.0);
  }
  const GameArray* array = v->arr;
  // An array value without storage has zero rows, so the row check refuses it before the array
  // pointer is used.
  const int32_t row_count = array ? array->row_count : 0;
  // Every negative row is refused, not only those of -32000 and below: a row
  // between them would be read in front of the row table.
  if (row < 0 || row >= row_count) {
    Error_Fatal("first index out of bounds request %d maximum size is %d", row, row_count);
    return Value_Real(0.0);
  }
  const GameArrayRow& r = array->rows[row];
  // Each row has its own length, so the column can be checked only once the row is known to exist.
  if (column < 0 || column >= r.length) {
    Error_Fatal("second index out of bounds request %d,%d maximum size is %d", row, column,
                r.length);
    return Value_Real(0.0);
  }
  // The element is handed back by value; the caller gets no pointer into the row.
  GameValue out{};
  Value_Copy(&out, &r.items[column]);
  return out;
}

GameValue* Code_WriteElementRef(GameValue* v, int32_t index) {
  GameValue* cell = v ? Value_ElementRef(v, index) : nullptr;
  if (cell == nullptr) {
    // Splits the flat index back for the message: 64003 is reported as 2,3.
    Error_Fatal("trying to write element %d,%d of an array", index / kArrayRowStride,
                index % kArrayRowStride);
    return nullptr;
  }
  return cell;
}

bool Code_RealEqual(double a, double b) { return Real_Equal(a, b); }
bool Code_RealLess(double a, double b) { return Real_Less(a, b); }
bool Code_RealGreater(double a, double b) { return Real_Greater(a, b); }

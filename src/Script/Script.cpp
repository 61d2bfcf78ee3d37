// The script table and the script call.
#include "Script/Script.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base/ProcessReset.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"

ScriptModuleState g_scriptState;

namespace {

std::vector<std::unique_ptr<CScript>>& Scripts() { return g_scriptState.slots; }

// Whether script records carry code indices rather than source texts.
bool RecordsCarryIndices() { return Code_ContainerHasByteCode() || NativeCode_IsCompiled(); }

void SetLastError(const char* format, const char* a, const char* b) {
  char text[1024];
  std::snprintf(text, sizeof text, format, a, b);
  Code_SetLastError(text);
}

// A record whose name reads but whose text does not, in a container without
// byte code, is what a game of compiled code looks like to a runner without
// that code: its second word is a code index, not a text.
std::string LoadFailure(const ContainerView& view, uint32_t record_offset, size_t i) {
  uint32_t name_offset = 0;
  std::string name;
  if (!RecordsCarryIndices() && view.ReadU32(record_offset, &name_offset) &&
      view.ReadStringCopy(name_offset, &name))
    return "SCPT: script " + name + " carries a code index, not its text: this game data needs the game's "
           "compiled code (run the game's own executable)";
  return "SCPT: script record " + std::to_string(i) + " is damaged";
}

}  // namespace

// --- CScript ----------------------------------------------------------------------

CScript::~CScript() { delete code; }

bool CScript::Load(const ContainerView& view, uint32_t record_offset) {
  uint32_t name_offset = 0;
  uint32_t second = 0;
  if (!view.ReadU32(record_offset, &name_offset) || !view.ReadU32(record_offset + 4u, &second))
    return false;
  if (!view.ReadStringCopy(name_offset, &name)) return false;
  delete code;
  code = nullptr;
  native = nullptr;
  if (RecordsCarryIndices()) {
    index = static_cast<int32_t>(second);
    has_text = false;
    source.clear();
    return true;
  }
  index = -1;
  has_text = true;
  return view.ReadStringCopy(second, &source);
}

bool CScript::Prepare() {
  if (NativeCode_IsCompiled()) {
    native = NativeCode_Entry(index);
    if (native == nullptr) {
      char text[128];
      std::snprintf(text, sizeof text, "No compiled code at code index %d.", index);
      Code_SetLastError(text);
      return false;
    }
    // A slot whose function is not written yet: the game runs with what exists,
    // and a call of this script fails as one of an empty script does.
    if (native->script == nullptr && native->event == nullptr) native = nullptr;
    return true;
  }
  delete code;
  code = nullptr;
  if (Code_ContainerHasByteCode()) {
    code = new CCode(index, false);
    return true;
  }
  // The code object keeps a pointer to its text: it must be this script's own copy.
  code = new CCode(source.c_str(), false);
  Error_State().code_error_flag = false;
  return code->Compile(("Script." + name).c_str());
}

std::string CScript::GetText() const { return has_text ? source : std::string(); }

// --- The table --------------------------------------------------------------------

bool Script_Load(const ContainerView& view, const ChunkView& chunk, std::string* error) {
  Script_Clear();
  std::vector<uint32_t> offsets;
  uint32_t count = 0;
  const bool readable = view.ReadU32(chunk.offset, &count);
  // An empty list is read here: the list reader copies nothing into an empty vector.
  if (!readable || (count > 0 && !view.ReadPointerList(chunk.offset, &offsets))) {
    if (error) *error = "SCPT: the script list does not fit in the container";
    return false;
  }
  Scripts().resize(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] == 0) continue;
    auto script = std::make_unique<CScript>();
    if (!script->Load(view, offsets[i])) {
      if (error) *error = LoadFailure(view, offsets[i], i);
      Script_Clear();
      return false;
    }
    Scripts()[i] = std::move(script);
  }
  g_scriptState.names_current = false;
  if (error) error->clear();
  return true;
}

bool Script_Prepare() {
  for (auto& script : Scripts()) {
    if (!script) continue;
    if (script->Prepare()) continue;
    char text[2048];
    std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s", script->name.c_str(),
                  Code_LastErrorText());
    Error_Show(text, true);
    return false;
  }
  return true;
}

int32_t Script_Count() { return static_cast<int32_t>(Scripts().size()); }

bool Script_Exists(int32_t n) { return Script_Data(n) != nullptr; }

const char* Script_GetName(int32_t n) {
  CScript* script = Script_Data(n);
  return script ? script->name.c_str() : "<undefined>";
}

int32_t Script_Find(const char* name) {
  if (name == nullptr) return -1;
  ScriptModuleState& table = g_scriptState;
  if (!table.names_current) {
    table.first_by_name.clear();
    for (size_t i = 0; i < table.slots.size(); ++i)
      if (table.slots[i]) table.first_by_name.emplace(table.slots[i]->name, static_cast<int32_t>(i));
    table.names_current = true;
  }
  const auto found = table.first_by_name.find(name);
  return found == table.first_by_name.end() ? -1 : found->second;
}

namespace {

class ScriptTableLookup final : public IScriptLookup {
 public:
  bool Find(const char* name, int32_t* out_index) override {
    const int32_t found = Script_Find(name);
    if (found < 0) return false;
    *out_index = found;
    return true;
  }
};

ScriptTableLookup g_lookup;

}  // namespace

void Script_InstallLookup() { Function_SetScriptLookup(&g_lookup); }

void Script_Clear() {
  Scripts().clear();
  g_scriptState.names_current = false;
}

void Script_Free() {
  Scripts().clear();
  g_scriptState = ScriptModuleState();
}

TDL_PROCESS_RESET(Tables, 40, Script_Free);

void Script_SetForTest(int32_t slot, CScript* script) {
  if (slot < 0) {
    delete script;
    return;
  }
  if (static_cast<size_t>(slot) >= Scripts().size()) Scripts().resize(static_cast<size_t>(slot) + 1);
  Scripts()[static_cast<size_t>(slot)].reset(script);
  g_scriptState.names_current = false;
}

// --- The call ---------------------------------------------------------------------

void Script_ReportFailure(int32_t index) {
  // Each script the failure passes through adds a line above the reason; deep
  // recursion keeps the outermost lines and the reason, never a cut text.
  constexpr int kMaxScriptLines = 32;
  constexpr const char* kPrefix = "In script ";
  constexpr const char* kElided = "...\n";
  std::string text = Code_LastErrorText();
  size_t at = 0;
  int lines = 0;
  while (text.compare(at, std::strlen(kPrefix), kPrefix) == 0 && lines < kMaxScriptLines) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
    ++lines;
  }
  if (lines >= kMaxScriptLines - 1) {
    // Drop the innermost shown line; the elision mark stands for all dropped.
    const size_t last = text.rfind('\n', at - 2);
    const size_t from = last == std::string::npos ? 0 : last + 1;
    text.erase(from, at - from);
    if (text.compare(from, std::strlen(kElided), kElided) != 0) text.insert(from, kElided);
  }
  const char* name = Script_GetName(index);
  Code_SetLastError((std::string(kPrefix) + (name ? name : "") + ":\n" + text).c_str());
}

bool Script_Execute(int32_t index, Instance* self, Instance* other, int32_t count,
                    GameValue* result, const GameValue* args) {
  CScript* script = Script_Data(index);
  if (script == nullptr) return false;
  if (count < 0 || args == nullptr) count = 0;
  if (count > kCodeArgumentCount) count = kCodeArgumentCount;  // the cells are 16

  // The call's cells are a frame of its own: the caller's stay where they are
  // (arguments that are those cells are read from there) and come back by
  // pointer. Cells past the count hold real 0 (all zero bytes).
  GameValue cells[kCodeArgumentCount];
  // Cleared cell by cell, unrolled: a clear of this size left whole becomes a
  // string instruction that costs more than the rest of the call.
#pragma GCC unroll 16
  for (GameValue& cell : cells) cell = GameValue{};
  for (int32_t i = 0; i < count; ++i) Value_Copy(&cells[i], &args[i]);
  const CodeArgumentFrame caller = Code_SwapArguments({cells, count});

  bool ok = false;
  if (script->code) {
    ok = Code_Execute_Value(self, other, script->code, result);
    if (!ok) Script_ReportFailure(index);
  } else if (script->native && script->native->script) {
    GameValue* pointers[kCodeArgumentCount];
    for (int32_t i = 0; i < kCodeArgumentCount; ++i) pointers[i] = &cells[i];
    GameValue scratch{};
    script->native->script(self, other, result ? result : &scratch, count, pointers);
    Value_Free(&scratch);
    ok = true;
  } else if (script->native && script->native->event) {
    script->native->event(self, other);
    ok = true;
  } else {
    SetLastError("In script %s:\n%s", Script_GetName(index), "The script has no code.");
  }

  // Most calls leave reals alone: one test over every cell's kind bits at once
  // (a real's are 0), without a branch per cell, before any is freed.
  uint32_t kinds = 0;
#pragma GCC unroll 16
  for (const GameValue& cell : cells) kinds |= cell.kind;
  if ((kinds & VALUE_KIND_MASK) != VALUE_REAL)
    for (GameValue& cell : cells) Value_Free(&cell);
  Code_SwapArguments(caller);
  return ok;
}

/*
 * Turns the loaded extension packages into callable functions and runs the calls to them.
 * Extension_Prepare reads the script files, registers the constants, then fills one call slot per
 * function id with a library definition or compiled code. Extension_Call looks ids up in those
 * slots and refuses until preparation has succeeded. Extension_Initialise and Extension_Finalise
 * run each file's named start and end function, either a script or an extension function with a
 * slot. Packages and slots share one state object, and the compiled code reads text owned by the
 * packages, which must outlive it.
 */
#include "Extension/Extension.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Base/Error.h"
#include "Base/Paths.h"
#include "Base/ProcessReset.h"
#include "Core/Code.h"
#include "Core/Constants.h"
#include "Extension/ExtensionState.h"
#include "Extension/External.h"
#include "Run/Instance.h"
#include "Script/Script.h"

namespace {

ExtensionState g_extensionState;

constexpr int32_t kKindLibrary = 1, kKindScript = 2, kKindNothing = 4;
constexpr int32_t kStateLibrary = 0, kStateCode = 1, kStateNothing = 2;
// A script file larger than this is not a script file.
constexpr std::streamoff kMaxScriptFile = std::streamoff{16} << 20;

// Shown as an aborting error, as the start-up's failures are.
bool ShowFailure(const std::string& text) {
  // The constant false below lets callers report and fail in one return statement.
  Error_Show(text.c_str(), true);
  return false;
}

// The functions of a script file by their "#define" names, and its constants.
struct ScriptFile {
  // Kept in file order. When two sections have the same name, Find returns the first.
  std::vector<std::pair<std::string, std::string>> sections;
  std::vector<CExtensionConstant> constants;
  // The pointer leads into sections and holds only until a section is added.
  const std::string* Find(const std::string& name) const {
    for (const auto& [n, code] : sections)
      if (n == name) return &code;
    return nullptr;
  }
};

// Strips spaces and control characters, codes up to 32, from both ends. The unsigned casts keep
// bytes above 127, which may be negative as char, from being stripped. Blank text gives an empty
// string.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// The word must end the line or be followed by a blank: "#define jump" matches with rest "jump",
// while "#defined" does not match. rest is written only on a match.
bool StartsWithWord(const std::string& line, const char* word, std::string* rest) {
  const size_t n = std::strlen(word);
  if (line.compare(0, n, word) != 0 || (line.size() > n && static_cast<unsigned char>(line[n]) > 32)) return false;
  *rest = Trim(line.substr(n));
  return true;
}

bool ReadScriptFile(const std::string& package, const std::string& name, ScriptFile* out) {
  const std::string path = External_ResolveLibrary(name);
  if (path.empty())
    return ShowFailure("Extension package " + package + ": script file " + name + " is not in the game's folder");
  // Binary mode gives the true size and leaves carriage returns in place, so they are removed by
  // hand below.
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // Also catches a file that did not open, since the seek and tell leave the stream failed.
  if (!in || size < 0 || size > kMaxScriptFile)
    return ShowFailure("Extension package " + package + ": script file " + name + " cannot be read");
  in.seekg(0);
  std::string line;
  std::string* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string rest;
    if (StartsWithWord(line, "#define", &rest)) {
      out->sections.emplace_back(rest, "");
      // Adding a section may move the earlier ones in memory, so the pointer is taken again after
      // every addition. Lines before the first "#define" have no section and are dropped.
      current = &out->sections.back().second;
    } else if (StartsWithWord(line, "#constant", &rest)) {
      // Splits at the first space or tab: "#constant SPEED 4 * 2" gives the name SPEED and the
      // value "4 * 2", and a lone name gets an empty value. The current section stays open, so
      // code after a constant still belongs to the function above.
      const size_t space = rest.find_first_of(" \t");
      CExtensionConstant c;
      c.name = rest.substr(0, space);
      c.value = space == std::string::npos ? "" : Trim(rest.substr(space));
      out->constants.push_back(std::move(c));
    } else if (current) {
      *current += line;
      *current += '\n';
    }
  }
  return true;
}

// The script files' code goes to their functions and their constants to the file.
bool ReadScriptFiles() {
  for (auto& package : g_extensionState.packages) {
    if (!package) continue;
    for (CExtensionFile& file : package->files) {
      // Only script files with a name are read; library files keep the constants they were loaded
      // with.
      if (file.kind != kKindScript || file.file_name.empty()) continue;
      ScriptFile text;
      if (!ReadScriptFile(package->name, file.file_name, &text)) return false;
      file.constants = std::move(text.constants);
      for (CExtensionFunction& f : file.functions) {
        // The external name is tried first, then the plain name, so a section may be headed by
        // either. A function found under neither fails the whole preparation.
        const std::string* code = text.Find(f.external_name.empty() ? f.name : f.external_name);
        if (!code && !f.external_name.empty()) code = text.Find(f.name);
        if (!code)
          return ShowFailure("Extension package " + package->name + ": script file " + file.file_name +
                             " has no function " + f.name);
        // Copied, because the parsed file is gone after this round and the compiled code needs
        // text that lasts.
        f.code = *code;
      }
    }
  }
  return true;
}

bool DefineLibraryFunction(const CExtensionPackage& package, const CExtensionFile& file, const CExtensionFunction& f,
                           ExtensionCallSlot* slot) {
  // Must come before the loop below, which would write past the fixed array for a larger count.
  if (f.argc < 0 || f.argc > kExternalMaxArguments)
    return ShowFailure("Extension package " + package.name + ": function " + f.name + " declares " +
                       std::to_string(f.argc) + " arguments (at most 16)");
  bool kinds[kExternalMaxArguments] = {};
  for (int32_t i = 0; i < f.argc; ++i) kinds[i] = f.arg_types[i] == 1;
  std::string why;
  slot->definition = DLL_Define(file.file_name.c_str(), f.external_name.c_str(), f.call_kind == 12 ? 0 : 1, f.argc,
                                kinds, f.return_type == 1, &why);
  slot->state = kStateLibrary;
  // A negative number means the definition failed, with the reason in why.
  if (slot->definition < 0)
    return ShowFailure("Extension package " + package.name + ": function " + f.name + ": " + why);
  return true;
}

bool CompileScriptFunction(const CExtensionPackage& package, CExtensionFunction& f, ExtensionCallSlot* slot) {
  slot->code.reset();
  // An empty body is accepted: the slot holds no code object and preparation goes on.
  if (f.code.empty()) return true;
  // The code object reads its text in place: the function keeps it.
  slot->code = std::make_unique<CCode>(f.code.c_str(), false);
  // Names the code in messages, for example "Extension.Tools.jump", cut to 255 characters.
  const std::string name = ("Extension." + package.name + "." + f.name).substr(0, 255);
  if (!slot->code->Compile(name.c_str())) {
    slot->code.reset();
    return ShowFailure(("COMPILATION ERROR in extension package " + package.name + "\n" + Code_LastErrorText())
                           .substr(0, 1023));
  }
  slot->state = kStateCode;
  return true;
}

// The first function with this id, packages, files and functions in order.
template <typename Pick>
auto FirstById(int32_t id, Pick pick) -> decltype(pick(std::declval<const CExtensionFunction&>())) {
  // A pick that returns null does not end the search, so a later function with the same id can
  // still supply the answer. Without any match the result is null.
  for (const auto& package : g_extensionState.packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files)
      for (const CExtensionFunction& f : file.functions)
        if (f.id == id) {
          auto picked = pick(f);
          if (picked) return picked;
        }
  }
  return {};
}

// Runs one start or end function by name. A script of that name wins over an extension function,
// an empty name counts as success, and missing is the message start used when neither exists.
bool RunFileFunction(const CExtensionPackage& package, const std::string& name, const char* missing) {
  if (name.empty()) return true;
  // Stands in for self and other, since no game instance is involved. It lives only for this call.
  Instance temporary(0.0f, 0.0f, 0, 0, false);
  GameValue area[kCodeArgumentCount] = {};
  GameValue result{};
  bool ok = true;
  const int32_t script = Script_Find(name.c_str());
  if (script >= 0) {
    if (!Script_Execute(script, &temporary, &temporary, 0, &result, area)) {
      ShowFailure(Code_LastErrorText());
      ok = false;
    }
  } else {
    const CExtensionFunction* found = nullptr;
    // The loops run to the end, but the test on found keeps the first match.
    for (const CExtensionFile& file : package.files)
      for (const CExtensionFunction& f : file.functions)
        if (!found && f.name == name) found = &f;
    if (!found) {
      ok = ShowFailure((std::string(missing) + name).substr(0, 1023));
    } else {
      // Slots go by id, so a function whose id an earlier one already owns runs that owner's slot.
      auto slot = g_extensionState.calls.find(found->id);
      // A library function declared with arguments is found but not called.
      if (slot != g_extensionState.calls.end() && slot->second.state == kStateLibrary) {
        DLL_Call(slot->second.definition, 0, area, &result);
      } else if (slot != g_extensionState.calls.end() && slot->second.state == kStateCode) {
        // A package written in script code sets itself up the same way.
        if (!Extension_Call(found->id, &temporary, &temporary, 0, area, &result)) ok = ShowFailure(Code_LastErrorText());
      }
    }
  }
  // Reached on success and failure alike, because the result is discarded but may hold memory.
  Value_Free(&result);
  return ok;
}

// Stops at the first failure, so the files after it are not run.
bool RunFileFunctions(bool initialise) {
  for (const auto& package : g_extensionState.packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files) {
      const std::string& name = initialise ? file.init_name : file.final_name;
      if (!RunFileFunction(*package, name,
                           initialise ? "Could not locate initialization function "
                                      : "Could not locate finalization function "))
        return false;
    }
  }
  return true;
}

}  // namespace

ExtensionState& Extension_State() { return g_extensionState; }

bool Extension_Prepare() {
  ExtensionState& s = g_extensionState;
  // Cleared first and marked unprepared, so Extension_Call refuses every id until the last step
  // has succeeded, even when this is a repeated preparation.
  s.calls.clear();
  s.largest_id = 0;
  s.prepared = false;
  for (auto& package : s.packages)
    if (package && package->folder == "JexoGames") package.reset();
  // A failed preparation leaves nothing loaded behind it.
  const int32_t defined_before = External_Count();
  // Drops only the library definitions added since defined_before; with 5 defined earlier, those 5
  // stay.
  auto fail = [&] {
    s.calls.clear();
    External_DropFrom(defined_before);
    return false;
  };
  // Comes first, because it fills in the constants and function code that the steps below use.
  if (!ReadScriptFiles()) return fail();
  // Constants are registered before any function is compiled, so that script code can refer to
  // them.
  for (const auto& package : s.packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files)
      for (const CExtensionConstant& c : file.constants)
        if (!Code_Constant_AddFromText(c.name.c_str(), c.value.c_str())) return fail();
  }
  // The largest id is the upper bound that Extension_Call checks. Ids 3, -1 and 12 give 12, and
  // negative ids never raise it above its start of 0.
  for (const auto& package : s.packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files)
      for (const CExtensionFunction& f : file.functions)
        if (f.id > s.largest_id) s.largest_id = f.id;
  }
  for (auto& package : s.packages) {
    if (!package) continue;
    for (CExtensionFile& file : package->files) {
      for (CExtensionFunction& f : file.functions) {
        // Set before the skip below, so functions without a usable id also know their package.
        f.package = package.get();
        if (f.id < 0) continue;
        // Two functions of one id: the first in chunk order owns the slot.
        if (s.calls.count(f.id)) continue;
        ExtensionCallSlot& slot = s.calls[f.id];
        bool ok = true;
        if (file.kind == kKindLibrary) {
          ok = DefineLibraryFunction(*package, file, f, &slot);
        } else if (file.kind == kKindScript) {
          ok = CompileScriptFunction(*package, f, &slot);
        } else if (file.kind == kKindNothing) {
          slot.state = kStateNothing;
        }
        if (!ok) return fail();
      }
    }
  }
  s.prepared = true;
  return true;
}

// Returns the first function with this name and an id of 0 or more, else -1. One with a negative
// id is passed over, since it has no slot to call.
int32_t Extension_FindFunction(const char* name) {
  if (!name) return -1;
  for (const auto& package : g_extensionState.packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files)
      for (const CExtensionFunction& f : file.functions)
        if (f.name == name && f.id >= 0) return f.id;
  }
  return -1;
}

// Gives -100 for an id no function has, and -1 when the id exists but only with a negative count.
// Of several functions sharing an id, the first with a count of 0 or more decides.
int32_t Extension_GetArgCount(int32_t id) {
  bool known = false;
  for (const auto& package : g_extensionState.packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files)
      for (const CExtensionFunction& f : file.functions)
        if (f.id == id) {
          if (f.argc >= 0) return f.argc;
          known = true;
        }
  }
  return known ? -1 : -100;
}

std::string Extension_GetFunctionName(int32_t id) {
  const CExtensionFunction* f =
      FirstById(id, [](const CExtensionFunction& fn) { return fn.name.empty() ? nullptr : &fn; });
  return f ? f->name : std::string();
}

bool Extension_Call(int32_t id, Instance* self, Instance* other, int32_t count, const GameValue* args,
                    GameValue* result) {
  ExtensionState& s = g_extensionState;
  if (id < 0 || id > s.largest_id || !s.prepared) {
    Code_SetLastError(("No extension function has the id " + std::to_string(id)).c_str());
    return false;
  }
  auto it = s.calls.find(id);
  // An id inside the range but without a slot is not an error: with ids 1 and 5 defined, calling 3
  // yields 0 and succeeds.
  if (it == s.calls.end()) {
    Value_SetReal(result, 0.0);
    return true;
  }
  ExtensionCallSlot& slot = it->second;
  if (slot.state == kStateLibrary) {
    DLL_Call(slot.definition, count, args, result);
    return true;
  }
  // Succeeds without touching the result, so the caller sees whatever it held before.
  if (slot.state == kStateNothing) return true;
  if (!slot.code) {
    Code_SetLastError(("Extension function " + Extension_GetFunctionName(id) + " has no code").c_str());
    return false;
  }
  // Without an argument array the count is forced to 0, so the copying below never reads through
  // null.
  if (count < 0 || !args) count = 0;
  if (count > kCodeArgumentCount) count = kCodeArgumentCount;
  // The call's argument cells are a frame of its own; the caller's come back after.
  GameValue cells[kCodeArgumentCount] = {};
  for (int32_t i = 0; i < count; ++i) Value_Copy(&cells[i], &args[i]);
  // The returned frame is the caller's and must be put back whether or not the code succeeds, so
  // nothing between here and the swap back may return early. Nested calls work because each has
  // its own cells.
  const CodeArgumentFrame caller = Code_SwapArguments({cells, count});
  const bool ok = Code_Execute_Value(self, other, slot.code.get(), result);
  if (!ok) {
    // The error text is prefixed, so a failure passing through nested extension calls names each
    // function, outermost first, cut to 1023 characters.
    const std::string text =
        ("In extension function " + Extension_GetFunctionName(id) + ": \n" + Code_LastErrorText()).substr(0, 1023);
    Code_SetLastError(text.c_str());
  }
  for (GameValue& cell : cells) Value_Free(&cell);
  Code_SwapArguments(caller);
  return ok;
}

bool Extension_Initialise() { return RunFileFunctions(true); }
bool Extension_Finalise() { return RunFileFunctions(false); }

// The slots go first, because their code objects read text held by the packages that the last line
// releases.
void Extension_Reset() {
  g_extensionState.calls.clear();
  External_Reset();
  g_extensionState = ExtensionState{};
}

TDL_PROCESS_RESET(Tables, 180, Extension_Reset);

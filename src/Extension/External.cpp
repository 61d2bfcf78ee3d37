/*
 * Keeps a table of native functions in the shared extension state and calls them with script
 * values. A declaration resolves the library to a real path in one of two folders, opens it, finds
 * the symbol and appends an entry whose index becomes the function's id. Calls go through that id,
 * so freeing a library empties its entries but does not remove them. Only dropping from the end or
 * a full reset shortens the table.
 */
#include "Extension/External.h"

#include <limits.h>
#include <stdlib.h>

#include <cctype>
#include <string>
#include <vector>

#include "Base/Flags.h"
#include "Base/Paths.h"
#include "Extension/ExtensionState.h"
#include "Host/NativeLibrary.h"

namespace {

// Only s is lowered, so tail must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const std::string t = tail;
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

// The real path of `name` inside `folder`, or "" when it is not a file lying
// inside that folder (a link leading out counts as outside).
std::string InsideFolder(const std::string& folder_text, const std::string& name) {
  char folder[PATH_MAX], file[PATH_MAX];
  // The folder is resolved too, because the comparison below needs both paths free of links and
  // "..".
  if (!realpath(folder_text.c_str(), folder)) return "";
  const std::string candidate = std::string(folder) + "/" + name;
  if (!realpath(candidate.c_str(), file)) return "";
  // The closing slash makes the prefix end at a folder boundary: without it "/game" would also
  // accept "/game2/x.so". realpath fails for a missing file, so a path that comes back existed at
  // that moment.
  const std::string resolved = file, base = std::string(folder) + "/";
  if (resolved.compare(0, base.size(), base) != 0) return "";
  return resolved;
}

std::string ResolveOne(const std::string& name) {
  // Names with folders, ".." or an absolute start are refused before the file system is asked.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == "..")
    return "";
  // The program directory wins when both folders hold the name.
  std::string path = InsideFolder(GetProgramDirectory(), name);
  if (path.empty()) path = InsideFolder(Paths_ExecutableFolder(), name);
  return path;
}

}  // namespace

// For "Sound.DLL" this looks for "Sound.so" in both folders, then for "Sound.DLL" itself in both.
std::string External_ResolveLibrary(const std::string& name) {
  if (EndsWithNoCase(name, ".dll")) {
    std::string so = ResolveOne(name.substr(0, name.size() - 4) + ".so");
    if (!so.empty()) return so;
  }
  return ResolveOne(name);
}

int32_t DLL_Define(const char* library, const char* name, int32_t /*convention*/, int32_t count,
                   const bool* arg_is_string, bool result_is_string, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  if (!library || !name) return fail("no library or function name");
  // DLL_Call relies on this limit: its argument arrays have a fixed size of kExternalMaxArguments.
  if (count < 0 || count > kExternalMaxArguments)
    return fail("a function has 0 to " + std::to_string(kExternalMaxArguments) + " arguments, not " +
                std::to_string(count));
  if (count > kExternalMaxMixedArguments)
    for (int32_t i = 0; i < count; ++i)
      if (arg_is_string[i]) return fail("a function of more than 4 arguments takes reals only");
  const std::string path = External_ResolveLibrary(library);
  if (path.empty()) return fail(std::string("library ") + library + " is not in the game's folder");
  std::string why;
  // Each declaration opens the library for itself and its entry owns that handle, so two functions
  // of one library hold two opens and each is closed separately.
  HostLibrary handle = HostLibrary_Open(path, &why);
  if (!handle) return fail(std::string("library ") + library + " cannot be loaded: " + why);
  HostSymbol symbol = HostLibrary_Symbol(handle, name);
  if (!symbol) {
    // No table entry will own the handle on this path, so it has to be closed here.
    HostLibrary_Close(handle);
    return fail(std::string("library ") + library + " has no function " + name);
  }
  ExternalFunction f;
  f.library = library;
  f.handle = handle;
  f.symbol = symbol;
  f.arg_is_string.assign(arg_is_string, arg_is_string + count);
  f.result_is_string = result_is_string;
  Extension_State().functions.push_back(std::move(f));
  return static_cast<int32_t>(Extension_State().functions.size() - 1);
}

void DLL_Call(int32_t id, int32_t count, const GameValue* args, GameValue* result) {
  Value_SetReal(result, 0.0);
  if (id < 0 || id >= static_cast<int32_t>(Extension_State().functions.size())) return;
  const ExternalFunction& f = Extension_State().functions[static_cast<size_t>(id)];
  // A null handle means the library was freed. The exact count matters because the loop below
  // reads one declared kind per argument.
  if (!f.handle || count != static_cast<int32_t>(f.arg_is_string.size())) return;
  if (Flags_Process().skip_extension_calls) return;

  bool kinds[kExternalMaxArguments];
  double reals[kExternalMaxArguments];
  const char* texts[kExternalMaxArguments];
  // Both the real and the text form are filled for each argument, and kinds tells the host layer
  // which one the function takes. The text pointers are borrowed from args, which must stay
  // unchanged until the call returns.
  for (int32_t i = 0; i < count; ++i) {
    kinds[i] = f.arg_is_string[static_cast<size_t>(i)];
    reals[i] = args[i].Real();
    texts[i] = args[i].IsString() && args[i].str ? args[i].str : "";
  }
  double real = 0;
  const char* text = nullptr;
  // A call the host layer turns down leaves the result at the real 0 set on entry, even for a
  // function declared to return a string.
  if (!HostLibrary_Call(f.symbol, count, kinds, reals, texts, f.result_is_string, &real, &text)) return;
  if (f.result_is_string)
    Value_SetString(result, text ? text : "");
  else
    Value_SetReal(result, real);
}

void DLL_Free(const char* library) {
  if (!library) return;
  for (ExternalFunction& f : Extension_State().functions) {
    // Matches the name as it was declared, case included, not the resolved path: a function
    // declared with "a.dll" is not freed by "a.so".
    if (f.handle && f.library == library) {
      HostLibrary_Close(f.handle);
      f.handle = nullptr;
      f.symbol = nullptr;
    }
  }
}

int32_t External_Count() { return static_cast<int32_t>(Extension_State().functions.size()); }

// Undoes the newest declarations. With 5 functions and a count of 3, entries 3 and 4 are closed
// and removed, and the next declaration gets id 3 again. A count at or past the size, or a
// negative one, changes nothing.
void External_DropFrom(int32_t count) {
  std::vector<ExternalFunction>& functions = Extension_State().functions;
  if (count < 0 || static_cast<size_t>(count) >= functions.size()) return;
  for (size_t i = static_cast<size_t>(count); i < functions.size(); ++i)
    if (functions[i].handle) HostLibrary_Close(functions[i].handle);
  functions.resize(static_cast<size_t>(count));
}

void External_Reset() {
  // Entries already freed have a null handle and are skipped, so no library is closed twice.
  for (ExternalFunction& f : Extension_State().functions)
    if (f.handle) HostLibrary_Close(f.handle);
  Extension_State().functions.clear();
}

#include "Extension/External.h"

#include <dlfcn.h>
#include <ffi.h>
#include <limits.h>
#include <stdlib.h>

#include <cctype>
#include <string>
#include <vector>

#include "Base/Paths.h"
#include "Base/ProcessReset.h"

namespace {

struct ExternalFunction {
  std::string library;  // the name as declared, matched by DLL_Free
  void* handle = nullptr;  // null once freed
  void* symbol = nullptr;
  std::vector<bool> arg_is_string;
  bool result_is_string = false;
};

// The module's process state.
struct ExternalState {
  std::vector<ExternalFunction> functions;
};
ExternalState g_externalState;

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

// The real path of a file named relative to the program folder, or "" when it
// is not a regular file lying inside that folder. Names with folders, ".." or
// an absolute start are refused before the file system is asked.
std::string InsideProgramFolder(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == "..")
    return "";
  char folder[PATH_MAX], file[PATH_MAX];
  if (!realpath(GetProgramDirectory(), folder)) return "";
  const std::string candidate = std::string(folder) + "/" + name;
  if (!realpath(candidate.c_str(), file)) return "";
  const std::string resolved = file, base = std::string(folder) + "/";
  if (resolved.compare(0, base.size(), base) != 0) return "";  // a link leading out
  return resolved;
}

void* OpenLibrary(const std::string& name) {
  std::vector<std::string> tries;
  if (EndsWith(name, ".dll")) tries.push_back(name.substr(0, name.size() - 4) + ".so");
  tries.push_back(name);
  for (const std::string& t : tries) {
    const std::string path = InsideProgramFolder(t);
    if (path.empty()) continue;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

}  // namespace

int32_t DLL_Define(const char* library, const char* name, int32_t /*convention*/, int32_t count,
                   const bool* arg_is_string, bool result_is_string) {
  if (!library || !name || count < 0 || count > kExternalMaxArguments) return -1;
  void* handle = OpenLibrary(library);
  if (!handle) return -1;
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol || dlerror()) {
    dlclose(handle);
    return -1;
  }
  ExternalFunction f;
  f.library = library;
  f.handle = handle;
  f.symbol = symbol;
  f.arg_is_string.assign(arg_is_string, arg_is_string + count);
  f.result_is_string = result_is_string;
  g_externalState.functions.push_back(std::move(f));
  return static_cast<int32_t>(g_externalState.functions.size() - 1);
}

void DLL_Call(int32_t id, int32_t count, const GameValue* args, GameValue* result) {
  Value_SetReal(result, 0.0);
  if (id < 0 || id >= static_cast<int32_t>(g_externalState.functions.size())) return;
  const ExternalFunction& f = g_externalState.functions[static_cast<size_t>(id)];
  if (!f.handle || count != static_cast<int32_t>(f.arg_is_string.size())) return;

  ffi_type* types[kExternalMaxArguments];
  void* values[kExternalMaxArguments];
  double reals[kExternalMaxArguments];
  const char* texts[kExternalMaxArguments];
  for (int32_t i = 0; i < count; ++i) {
    if (f.arg_is_string[static_cast<size_t>(i)]) {
      texts[i] = args[i].IsString() && args[i].str ? args[i].str : "";
      types[i] = &ffi_type_pointer;
      values[i] = &texts[i];
    } else {
      reals[i] = args[i].Real();
      types[i] = &ffi_type_double;
      values[i] = &reals[i];
    }
  }
  ffi_cif cif;
  ffi_type* rtype = f.result_is_string ? &ffi_type_pointer : &ffi_type_double;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), rtype, types) != FFI_OK) return;
  if (f.result_is_string) {
    const char* text = nullptr;
    ffi_call(&cif, FFI_FN(f.symbol), &text, values);
    Value_SetString(result, text ? text : "");
  } else {
    double real = 0;
    ffi_call(&cif, FFI_FN(f.symbol), &real, values);
    Value_SetReal(result, real);
  }
}

void DLL_Free(const char* library) {
  if (!library) return;
  for (ExternalFunction& f : g_externalState.functions) {
    if (f.handle && f.library == library) {
      dlclose(f.handle);
      f.handle = nullptr;
      f.symbol = nullptr;
    }
  }
}

void External_Reset() {
  for (ExternalFunction& f : g_externalState.functions)
    if (f.handle) dlclose(f.handle);
  g_externalState = ExternalState{};
}

TDL_PROCESS_RESET(Tables, 180, External_Reset);

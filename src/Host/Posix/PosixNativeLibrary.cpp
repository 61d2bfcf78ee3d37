/*
 * Loads shared libraries with dlopen, finds symbols in them, and calls a symbol whose argument
 * list is known only at run time. Each argument is a double or a C string, and libffi builds the
 * call from parallel arrays of types and value pointers. Failure shows as a null or false result,
 * with a text from the loader when the caller gives a string for it.
 */
#include <dlfcn.h>
#include <ffi.h>

#include "Host/NativeLibrary.h"

HostLibrary HostLibrary_Open(const std::string& path, std::string* error) {
  dlerror();
  // RTLD_NOW makes a library with unresolved functions fail here rather than in a later call;
  // RTLD_LOCAL keeps its symbols from satisfying libraries loaded afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    const char* why = dlerror();
    *error = why ? why : "cannot be loaded";
  }
  return handle;
}

HostSymbol HostLibrary_Symbol(HostLibrary library, const char* name) {
  if (!library || !name || !*name) return nullptr;
  // Drops any older error, so the check below speaks of this lookup alone.
  dlerror();
  void* symbol = dlsym(library, name);
  // A name exported with a null address is no function to call.
  if (dlerror() != nullptr) return nullptr;
  return symbol;
}

void HostLibrary_Close(HostLibrary library) {
  if (library) dlclose(library);
}

bool HostLibrary_Call(HostSymbol symbol, int32_t count, const bool* is_string, const double* reals,
                      const char* const* texts, bool result_is_string, double* real_out, const char** text_out) {
  // The upper bound keeps the loop inside the fixed arrays below.
  if (!symbol || count < 0 || count > kHostCallMaxArguments) return false;
  ffi_type* types[kHostCallMaxArguments];
  void* values[kHostCallMaxArguments];
  // libffi reads each argument through a pointer to its own copy.
  double real_copies[kHostCallMaxArguments];
  const char* text_copies[kHostCallMaxArguments];
  for (int32_t i = 0; i < count; ++i) {
    if (is_string[i]) {
      // A null text reaches the callee as an empty string.
      text_copies[i] = texts[i] ? texts[i] : "";
      types[i] = &ffi_type_pointer;
      values[i] = &text_copies[i];
    } else {
      real_copies[i] = reals[i];
      types[i] = &ffi_type_double;
      values[i] = &real_copies[i];
    }
  }
  ffi_cif cif;
  ffi_type* rtype = result_is_string ? &ffi_type_pointer : &ffi_type_double;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), rtype, types) != FFI_OK) return false;
  if (result_is_string) {
    // A pointer return fills a whole register-sized slot.
    ffi_arg slot = 0;
    ffi_call(&cif, FFI_FN(symbol), &slot, values);
    *text_out = reinterpret_cast<const char*>(static_cast<uintptr_t>(slot));
  } else {
    double real = 0;
    ffi_call(&cif, FFI_FN(symbol), &real, values);
    *real_out = real;
  }
  return true;
}

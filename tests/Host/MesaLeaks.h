// Mesa's software renderer keeps allocations for the life of the process
// (its compiler's caches) and unloads its driver at exit, which leaves the
// leak checker without names for them. The driver stays loaded here so they
// are named, and those named are not reported.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libLLVM\nleak:swrast_dri\nleak:libgallium\nleak:libglapi\nleak:libEGL_mesa\nleak:libGLX_mesa\n";
}

inline void KeepMesaLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "dri") || std::strstr(name, "LLVM") || std::strstr(name, "mesa")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

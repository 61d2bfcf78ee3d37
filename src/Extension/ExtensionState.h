// The extension module's process state, in one object: the declared external
// functions (External.cpp) and the extension packages with their call table
// (Extension*.cpp). Extension_Reset puts the whole back. Private to Extension/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Code.h"
#include "Host/NativeLibrary.h"


struct ExternalFunction {
  std::string library;  // the name as declared, matched by DLL_Free
  HostLibrary handle = nullptr;  // null once freed
  HostSymbol symbol = nullptr;
  std::vector<bool> arg_is_string;
  bool result_is_string = false;
};

struct CExtensionConstant {
  std::string name, value;
};

struct CExtensionPackage;

struct CExtensionFunction {
  std::string name, external_name;
  int32_t call_kind = 0;
  int32_t id = 0;
  int32_t argc = -1;
  int32_t arg_types[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t return_type = 2;
  std::string code;  // a script-code function's source ("" for none)
  CExtensionPackage* package = nullptr;
};

struct CExtensionFile {
  std::string file_name, init_name, final_name;
  int32_t kind = 0;
  std::vector<CExtensionFunction> functions;
  std::vector<CExtensionConstant> constants;
};

struct CExtensionPackage {
  std::string name, folder;
  std::vector<CExtensionFile> files;
};

// One id's entry of the call table.
struct ExtensionCallSlot {
  int32_t definition = -1;  // the external function's id, -1 for none
  int32_t state = 0;        // 0 call the definition, 1 run the code, 2 nothing to run
  std::unique_ptr<CCode> code;
};

struct ExtensionState {
  // External.cpp
  std::vector<ExternalFunction> functions;
  // Extension.cpp: one entry per package record, null where there was none
  // or where preparation dropped the package.
  std::vector<std::unique_ptr<CExtensionPackage>> packages;
  int32_t largest_id = 0;
  // Only the ids functions use hold a slot; an id of the range without one
  // behaves as a slot with nothing defined.
  std::map<int32_t, ExtensionCallSlot> calls;
  bool prepared = false;
};

ExtensionState& Extension_State();

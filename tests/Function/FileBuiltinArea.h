// The fixture of the built-in tests that read and write files: a file area of
// its own, the file and buffer families registered, the console quiet and no
// error dialogs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../IO/FileArea.h"
#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_File.h"

class FileBuiltinArea : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    PrepareBuiltins();
  }
  void TearDown() override {
    Error_Reset();
    FileAreaTest::TearDown();
  }
  // Also after a process reset: the families go with the process state.
  static void PrepareBuiltins() {
    Console_SetEcho(false);
    Error_Reset();
    Error_State().dialog_enabled = false;
    int32_t id;
    if (!Function_Find("file_bin_open", &id)) InitFileFunctions();
    if (!Function_Find("buffer_create", &id)) InitBufferFunctions();
  }
  double Real(const char* name, std::vector<GameValue> args) { return builtintest::Call(name, std::move(args)).real; }
  std::string Text(const char* name, std::vector<GameValue> args) { return builtintest::Call(name, std::move(args)).text; }
};

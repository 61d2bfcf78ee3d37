// Calls registered built-ins by name for the tests, with the error dialog off,
// and reports the result and any run-time error message.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Core/Value.h"

struct Instance;

namespace builtintest {

// Argument makers: the values are released by Call.
GameValue R(double d);
GameValue S(const char* text);
GameValue S(const std::string& bytes);
// A string value with an absent (null) text.
GameValue NullText();
// A one-row array of reals, or an array of rows.
GameValue Array(const std::vector<std::vector<double>>& rows);

struct CallResult {
  uint32_t kind = VALUE_REAL;
  double real = 0;
  std::string text;      // the string result's bytes
  bool text_null = false;
  bool error = false;    // a run-time error was reported
  bool fatal = false;    // ... and it was aborting
  std::string message;   // the error's message
  std::string report;    // ... and the whole report
};

// Registers the families unless the function table has them already.
void RegisterFamilies();
// Expects the built-ins to be registered one after another in this order, each
// with its argument count.
void ExpectRegisteredInOrder(const std::vector<std::pair<const char*, int32_t>>& rows);
// Calls the built-in `name` with the arguments (released afterwards).
CallResult Call(const char* name, std::vector<GameValue> args);
// The same with `self` as the calling instance (and as other).
CallResult CallAs(const char* name, Instance* self, std::vector<GameValue> args);
// Calls `name` as a handler's code does, with self and other, clearing the error
// state before and after but keeping the event being performed (calls nest in
// handlers); registers nothing.
CallResult CallInEvent(const char* name, Instance* self, Instance* other, std::vector<GameValue> args);

// Resets the error state and turns the dialog off; restores the epsilon.
class BuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace builtintest

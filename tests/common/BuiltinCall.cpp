/*
 * Builds script values, finds a built-in by name, calls it and copies the outcome into a
 * CallResult that owns its text. Call goes through CallAs, which registers the function families
 * first; CallAs and CallInEvent both end in CallWith and differ in whether the event context
 * survives the clearing of the error state. CallWith releases the arguments, also when the name is
 * unknown, so a caller must not use them again. The error state is shared by the whole process, so
 * it is cleared before a call, read right after it and cleared again.
 */
#include "BuiltinCall.h"

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Function/Function_DataStructures.h"
#include "Function/Function_Math.h"

namespace builtintest {

GameValue R(double d) { return Value_Real(d); }
GameValue S(const char* text) { return Value_String(text); }
// Passes a pointer without a length, so the text ends at the first zero byte in `bytes`.
GameValue S(const std::string& bytes) { return Value_String(bytes.c_str()); }

GameValue NullText() {
  GameValue v{};
  v.kind = VALUE_STRING;
  v.str = nullptr;
  return v;
}

GameValue Array(const std::vector<std::vector<double>>& rows) {
  GameValue v{};
  v.kind = VALUE_ARRAY;
  v.arr = Array_New(&v);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      GameValue cell = Value_Real(rows[r][c]);
      // Rows and columns share one flat index: row 1, column 2 goes to kArrayRowStride + 2.
      Value_SetElement(&v, &cell, static_cast<int32_t>(r) * kArrayRowStride + static_cast<int32_t>(c));
    }
  }
  // The value moves on return: no owner address to keep.
  v.arr->owner = nullptr;
  return v;
}

void ExpectRegisteredInOrder(const std::vector<std::pair<const char*, int32_t>>& rows) {
  int32_t previous = -1;
  for (const auto& [name, count] : rows) {
    int32_t id = -1;
    // ASSERT_TRUE leaves this function alone: the remaining rows go unchecked, but the calling
    // test carries on.
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    // The first row may have any id; it sets the base for the rows after it.
    if (previous >= 0) {
      EXPECT_EQ(id, previous + 1) << name;
    }
    EXPECT_EQ(Function_ArgCount(id), count) << name;
    previous = id;
  }
}

void RegisterFamilies() {
  int32_t id;
  // One name stands for its whole family, so a second call finds it and registers nothing twice.
  if (!Function_Find("abs", &id)) InitMathFunctions();
  if (!Function_Find("ds_exists", &id)) InitDSFunctions();
}

namespace {
// The message inside a run-time error report, between the header's blank lines
// and the closing rule of '#'.
std::string MessageOf(const char* report) {
  std::string text = report ? report : "";
  size_t begin = text.find("\n\n\n");
  if (begin == std::string::npos) return text;
  // Steps over the three newlines: "head", three newlines, "bad index", a newline and 92 '#' give
  // "bad index". Without the closing rule, everything after the newlines is the message.
  begin += 3;
  size_t end = text.find("\n" + std::string(92, '#'), begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}
}  // namespace

CallResult Call(const char* name, std::vector<GameValue> args) { return CallAs(name, nullptr, std::move(args)); }

namespace {
// Clears the error state; `keep_event` keeps the event being performed.
void ClearErrors(bool keep_event) {
  // A copy, taken before the reset so that it can be put back afterwards.
  const ErrorEventContext context = Error_EventContext();
  Error_Reset();
  if (keep_event) Error_EventContext() = context;
  Error_State().dialog_enabled = false;
}

CallResult CallWith(const char* name, Instance* self, Instance* other, std::vector<GameValue> args, bool keep_event) {
  CallResult out;
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << "no built-in " << name;
    for (GameValue& v : args) Value_Free(&v);
    return out;
  }
  ClearErrors(keep_event);
  std::vector<GameValue*> pointers;
  // These point into `args`, which must not grow or shrink until the call is over.
  for (GameValue& v : args) pointers.push_back(&v);
  GameValue result{};
  Function_CallBuiltin(id, self, other, &result, static_cast<int>(args.size()), pointers.data());
  out.kind = result.kind;
  if (result.IsReal()) out.real = result.real;
  if (result.IsString()) {
    // Tells an absent text from an empty one, which `text` alone could not show.
    out.text_null = result.str == nullptr;
    out.text = result.Text();
  }
  // Has to be read before the second ClearErrors, which resets this state; the report is copied
  // for the same reason.
  if (Error_State().occurred) {
    out.error = true;
    std::string report = Error_State().last_text ? Error_State().last_text : "";
    out.fatal = report.find("FATAL ") != std::string::npos;
    out.report = report;
    out.message = MessageOf(Error_State().last_text);
  }
  Value_Free(&result);
  for (GameValue& v : args) Value_Free(&v);
  ClearErrors(keep_event);
  return out;
}
}  // namespace

CallResult CallAs(const char* name, Instance* self, std::vector<GameValue> args) {
  RegisterFamilies();
  return CallWith(name, self, self, std::move(args), false);
}

CallResult CallInEvent(const char* name, Instance* self, Instance* other, std::vector<GameValue> args) {
  return CallWith(name, self, other, std::move(args), true);
}

void BuiltinTest::SetUp() {
  Console_SetEcho(false);
  RegisterFamilies();
  Error_Reset();
  Error_State().dialog_enabled = false;
}

void BuiltinTest::TearDown() {
  Math_Epsilon() = 1e-05;
  Error_Reset();
}

}  // namespace builtintest

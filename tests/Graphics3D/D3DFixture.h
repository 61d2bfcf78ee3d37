// The 3D family on the recording device: the built-ins registered, a device
// installed, and a way to call a built-in by name with reals, strings or
// arrays, capturing the error it reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_D3D.h"
#include "Graphics/Batcher.h"
#include "Host/Recording/RecordingDevice.h"

namespace d3dtest {

using Arg = std::variant<double, std::string, std::vector<double>>;

// What one call left behind. The log holds only the text written during that call, and real stays
// 0 when the built-in was not found.
struct CallOut {
  double real = 0;
  std::vector<double> array;  // the first row when the result is an array
  bool error = false, aborted = false;
  std::string log;
};

class D3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PresentParams params;
    params.back_buffer_width = 64;
    params.back_buffer_height = 48;
    device_ = std::make_unique<RecordingDevice>(params);
    HostDevice_Set(device_.get());
    Init3DFunctions();
    Console_SetCapture(&log_);
    // The tests read errors from the captured log, so the dialog stays off.
    Error_State().dialog_enabled = false;
  }
  void TearDown() override {
    // The console and the host hold pointers to members of this fixture, so both are cleared
    // before the members are destroyed.
    Console_SetCapture(nullptr);
    HostDevice_Set(nullptr);
  }

  static GameValue Make(const Arg& a) {
    if (const double* d = std::get_if<double>(&a)) return Value_Real(*d);
    if (const std::string* s = std::get_if<std::string>(&a)) return Value_String(s->c_str());
    GameValue v = Value_Real(0);
    const auto& list = std::get<std::vector<double>>(a);
    // Runs from the last index down, so the first store already reaches the final length. An empty
    // list stores nothing and stays the real 0.
    for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i) {
      const GameValue e = Value_Real(list[static_cast<size_t>(i)]);
      Value_SetElement(&v, &e, i);
    }
    return v;
  }

  CallOut Call(const char* name, const std::vector<Arg>& args) {
    CallOut out;
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
      ADD_FAILURE() << "no built-in " << name;
      return out;
    }
    std::vector<GameValue> values;
    for (const Arg& a : args) values.push_back(Make(a));
    // Pointers are taken only once values is complete, because push_back may move its elements.
    std::vector<GameValue*> pointers;
    for (GameValue& v : values) pointers.push_back(&v);
    // An unlikely start value, so a built-in that sets no result shows up in out.real.
    GameValue result = Value_Real(-12345);
    const size_t before = log_.size();
    Error_Reset();
    // Set again after each Error_Reset, so the dialog is off whatever the reset does to it.
    Error_State().dialog_enabled = false;
    Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(values.size()), pointers.data());
    out.real = result.Real();
    if (result.IsArray() && result.arr && result.arr->row_count > 0) {
      const GameArrayRow& row = result.arr->rows[0];
      for (int32_t i = 0; i < row.length; ++i) out.array.push_back(row.items[i].Real());
    }
    // The flags must be read before the second Error_Reset below.
    out.error = Error_State().occurred;
    out.aborted = Error_State().ended;
    out.log = log_.substr(before);
    // Everything needed has been copied into out by now, so the result and the arguments can be
    // freed.
    Value_Free(&result);
    for (GameValue& v : values) Value_Free(&v);
    Error_Reset();
    Error_State().dialog_enabled = false;
    return out;
  }
  CallOut CallReals(const char* name, const std::vector<double>& reals) {
    std::vector<Arg> args(reals.begin(), reals.end());
    return Call(name, args);
  }

  std::unique_ptr<RecordingDevice> device_;
  std::string log_;
};

}  // namespace d3dtest

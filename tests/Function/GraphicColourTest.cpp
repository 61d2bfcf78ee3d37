// The colour and draw-state built-ins: their registration, the colour
// arithmetic as exact values, the draw colour and alpha, and the blend, write
// mask, alpha test and clears reaching the recording device.
#include <cmath>

#include "../Graphics/GraphicsTestUtil.h"
#include "BuiltinCall.h"
#include "Core/Function.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_GraphicColour.h"
#include "Graphics/D3DState.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Run/RunValues.h"

namespace builtintest {
namespace {

// Tests start without a device, because several of the built-ins must work, or be ignored, before
// a display exists. A test that needs the recording device calls Open first.
class GraphicColour : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterFamilies();
    int32_t id;
    // The lookup keeps the family from being registered a second time when an earlier test in the
    // same process has already done it.
    if (!Function_Find("draw_set_color", &id)) InitGraphicFunctions();
  }
  void TearDown() override {
    // The graphics are released while host_ still exists, and only then is the host pointer
    // cleared. In the other order the release would have no host, and a pointer left set would
    // outlive the fixture.
    if (opened_) {
      Graphics_Release();
      Display_SetHost(nullptr);
    }
    BuiltinTest::TearDown();
  }
  void Open() {
    // A failed ASSERT leaves only this helper, not the calling test. opened_ is set after it, so
    // TearDown releases nothing that was not opened.
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    opened_ = true;
  }
  // The device's value of a render state after the pending ones are sent.
  uint32_t DeviceState(uint32_t state) {
    // Render states are held back until a flush, so reading the device without one would show the
    // previous value.
    Graphics_Flush();
    return host_.device->render_states[state];
  }
  RecordingHost host_;
  bool opened_ = false;
};

// Calls a built-in that must succeed with a real result. The checks do not stop the test, so a
// table of cases runs to its end and each failure names its function.
double Real(const char* name, std::vector<GameValue> args) {
  const CallResult r = Call(name, std::move(args));
  EXPECT_FALSE(r.error) << name << ": " << r.message;
  EXPECT_EQ(r.kind, VALUE_REAL) << name;
  return r.real;
}

// A colour is red + green * 256 + blue * 65536. The parts are truncated but not clamped when it is
// built, so red 300 spills into green and -1 stays negative. The getters round halves to even
// instead, which is why 1.5 and 2.5 both give 2.
TEST_F(GraphicColour, ColourArithmeticGivesTheExactValues) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // The colour 4235519 is 0x40A0FF: red 255, green 160, blue 64. Its saturation is 255 - 64 = 191
  // at full value, and its hue is 60 * 96 / 191 = 30.16 degrees, or 21 on the scale where 255 is a
  // full turn. Merging does not clamp the amount: 0 to 255 by 1.5 is 382.5, rounded to 382, whose
  // low byte is 0x7E.
  const Case cases[] = {
      {"make_colour_rgb", {255, 128, 0}, 0x0080FF},
      {"make_color_rgb", {300, 0, 0}, 300},
      {"make_colour", {0, 256, 0}, 65536},
      {"make_color", {1.9, 0, 0}, 1},
      {"make_colour_rgb", {-1, 0, 0}, -1},
      {"make_colour_rgb", {0, 0, 65536}, 0},  // wraps in 32 bits: 2^32
      {"make_colour_rgb", {0, 0, 32768}, -2147483648.0},
      {"colour_get_red", {1.5}, 2},
      {"color_get_red", {2.5}, 2},
      {"colour_get_red", {-1}, -1},
      {"colour_get_green", {0x123456}, 0x34},
      {"color_get_blue", {0x123456}, 0x12},
      {"colour_get_blue", {0x7F123456}, 0x12},
      {"colour_get_green", {-65536}, 0},
      {"colour_get_red", {nan}, 0},  // INT32_MIN's remainder
      {"make_colour_hsv", {0, 255, 255}, 255},
      {"make_color_hsv", {255, 255, 255}, 255},
      {"make_colour_hsv", {85, 255, 255}, 65280},
      {"make_colour_hsv", {170, 255, 255}, 16711680},
      {"make_colour_hsv", {128, 255, 255}, 0xFFFC00},
      {"make_colour_hsv", {0, 0, 128}, 8421504},
      {"make_colour_hsv", {256, 255, 255}, 255},
      {"make_colour_hsv", {42.5, 255, 255}, 0x00FCFF},  // 42 (halves to even): red 255, green 252
      {"colour_get_hue", {4235519}, 21},
      {"colour_get_saturation", {4235519}, 191},
      {"color_get_value", {4235519}, 255},
      {"colour_get_hue", {16777215}, 0},
      {"color_get_saturation", {16777215}, 0},
      {"colour_get_value", {0}, 0},
      {"colour_get_hue", {0x7FFF0000}, 170},  // only the low 24 bits count
      {"merge_colour", {0, 16777215, 0.5}, 8421504},
      {"merge_color", {0, 16777215, 1.5}, 0x7E7E7E},
      {"merge_colour", {16777215, 0, 1.5}, 0x808080},  // -127.5 to -128, low 8 bits
      {"merge_colour", {255, 65280, 0.25}, 0x0040BF},
      {"merge_colour", {255, 0, 1e12}, 0},  // out of range: INT32_MIN's low byte
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double a : c.args) args.push_back(R(a));
    EXPECT_EQ(Real(c.name, std::move(args)), c.expected) << c.name << "(" << c.args[0] << ", ...)";
  }
  // 42.5 rounds to 42: hue 59.29 degrees.
  EXPECT_EQ(Real("make_colour_hsv", {R(42), R(255), R(255)}), Real("make_colour_hsv", {R(42.5), R(255), R(255)}));
}

// A string is not parsed as a number and raises no error. "12" counts as red 0, which leaves only
// green 1, or 256.
TEST_F(GraphicColour, StringArgumentsReadAsZero) {
  EXPECT_EQ(Real("make_colour_rgb", {S("12"), R(1), R(0)}), 256);
  EXPECT_EQ(Real("colour_get_red", {S("255")}), 0);
}

// The direct forms must share the arithmetic of the built-ins, including its wrap at 32 bits.
// Three times -1 gives -1 - 256 - 65536 = -65793.
TEST_F(GraphicColour, DirectCallFormsMatchTheBuiltins) {
  EXPECT_EQ(F_MakeColourRGB(255, 128, 0), 0x0080FF);
  EXPECT_EQ(F_MakeColourRGB(0, 0, 32768), INT32_MIN);
  EXPECT_EQ(F_MakeColourRGB(-1, -1, -1), -65793);
  F_DrawSetColour(0x123456);
  F_DrawSetAlpha(0.5f);
  EXPECT_EQ(Real("draw_get_colour", {}), 0x123456);
  // The packed form puts alpha on top and swaps red and blue, so 0x123456 becomes 563412. Alpha
  // 0.5 is 127.5, truncated to 0x7F.
  EXPECT_EQ(Graphics_GetDrawColourARGB(), 0x7F563412u);
  F_DrawSetBlendMode(1);
  // No display is open here, so the blend is read as requested state instead of from the device. 5
  // and 2 are the factors that blend mode 1 sends.
  EXPECT_EQ(RenderState_Requested(6), 5u);
  EXPECT_EQ(RenderState_Requested(7), 2u);
}

// Alpha is limited to 0 to 1 and kept as a byte, so reading it back gives a multiple of 1/255.
// 0.999 * 255 is 254.7 and becomes 254, and not-a-number becomes 0.
TEST_F(GraphicColour, AlphaBecomesATruncatedByte) {
  struct Case {
    double alpha;
    double expected;
  };
  const Case cases[] = {
      {0.5, 127.0 / 255}, {2, 1}, {-1, 0}, {1, 1}, {0, 0}, {0.999, 254.0 / 255}, {std::nan(""), 0},
  };
  for (const Case& c : cases) {
    Call("draw_set_alpha", {R(c.alpha)});
    // The expected value is narrowed to float first because the getter's result has float
    // precision. An exact comparison with the double quotient would fail for values such as
    // 127/255.
    EXPECT_EQ(Real("draw_get_alpha", {}), static_cast<double>(static_cast<float>(c.expected))) << c.alpha;
  }
}

// Colour and alpha share one packed value, so setting either must leave the other's bits alone.
// Alpha 0.25 is 63.75, truncated to 0x3F, and red 255 moves to the third byte.
TEST_F(GraphicColour, DrawColourKeepsItsLowBitsWhateverTheAlpha) {
  Call("draw_set_alpha", {R(0.25)});
  Call("draw_set_colour", {R(255)});
  EXPECT_EQ(Real("draw_get_colour", {}), 255);
  EXPECT_EQ(Graphics_GetDrawColourARGB(), 0x3FFF0000u);
  Call("draw_set_color", {R(0x7F00FF00 + 0.5)});  // halves to even, top byte dropped
  EXPECT_EQ(Real("draw_get_color", {}), 0x00FF00);
  // Raising alpha after the colour was set checks the opposite direction: only the top byte may
  // change.
  Call("draw_set_alpha", {R(1)});
  EXPECT_EQ(Graphics_GetDrawColourARGB(), 0xFF00FF00u);
  EXPECT_EQ(Real("draw_get_colour", {}), 0x00FF00);
}

// The mode is rounded with halves to even, so 1.4 is mode 1 and 2.5 is mode 2. Modes outside 0 to
// 3 fall back to the normal pair 5 and 6, source alpha and inverse source alpha. Since the cases
// share one device, mode 0 after mode 3 also shows that the normal blend is restored.
TEST_F(GraphicColour, BlendModesReachTheDevice) {
  Open();
  struct Case {
    double mode;
    uint32_t source, destination;
  };
  const Case cases[] = {
      {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {7, 5, 6}, {1.4, 5, 2}, {2.5, 5, 4}, {-1, 5, 6},
  };
  for (const Case& c : cases) {
    Call("draw_set_blend_mode", {R(c.mode)});
    EXPECT_EQ(DeviceState(D3DRS_SRCBLEND), c.source) << c.mode;
    EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), c.destination) << c.mode;
  }
  // The extended form passes its two factors on as Direct3D blend numbers with no table between
  // them. Only rounding applies, and 10.5 becomes 10.
  Call("draw_set_blend_mode_ext", {R(9), R(10.5)});
  EXPECT_EQ(DeviceState(D3DRS_SRCBLEND), 9u);
  EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), 10u);
  Call("draw_set_blend_mode_ext", {R(11), R(3)});
  EXPECT_EQ(DeviceState(D3DRS_SRCBLEND), 11u);
  EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), 3u);
}

// A flag counts only above 0.5, so exactly 0.5 is off and 0.51 is on. Red, green, blue and alpha
// are bits 1, 2, 4 and 8, which makes {0.51, 0, 1, 0} equal to 1 + 4 = 5.
TEST_F(GraphicColour, WriteMaskTakesStrictFlags) {
  Open();
  struct Case {
    std::vector<double> flags;
    uint32_t mask;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 15}, {{1, 0, 0, 0}, 1}, {{0, 1, 0, 0}, 2}, {{0, 0, 1, 0}, 4},
      {{0, 0, 0, 1}, 8},  {{0.5, 0.5, 0.5, 0.5}, 0}, {{0.51, 0, 1, 0}, 5},
  };
  for (const Case& c : cases) {
    Call("draw_set_color_write_enable", {R(c.flags[0]), R(c.flags[1]), R(c.flags[2]), R(c.flags[3])});
    EXPECT_EQ(DeviceState(D3DRS_COLORWRITEENABLE), c.mask) << c.mask;
  }
}

// The first call must come before Open, because it shows that the switch is dropped and not
// remembered while there is no device.
TEST_F(GraphicColour, AlphaTestNeedsADevice) {
  Call("draw_set_alpha_test", {R(1)});
  EXPECT_EQ(Real("draw_get_alpha_test", {}), 0) << "ignored without a device";
  Open();
  Call("draw_set_alpha_test", {R(0.5)});
  EXPECT_EQ(Real("draw_get_alpha_test", {}), 0) << "0.5 is not on";
  Call("draw_set_alpha_test", {R(1)});
  EXPECT_EQ(Real("draw_get_alpha_test", {}), 1);
  EXPECT_EQ(DeviceState(D3DRS_ALPHATESTENABLE), 1u);
  Call("draw_set_alpha_test_ref_value", {R(40.5)});
  EXPECT_EQ(Real("draw_get_alpha_test_ref_value", {}), 40);
  EXPECT_EQ(DeviceState(D3DRS_ALPHAREF), 40u);
  // The reference is stored as given and not limited to a byte. -1 wraps to 2^32 - 1, and the
  // getter returns that as a positive real.
  Call("draw_set_alpha_test_ref_value", {R(-1)});
  EXPECT_EQ(Real("draw_get_alpha_test_ref_value", {}), 4294967295.0) << "read as unsigned";
  Call("draw_set_alpha_test", {R(0)});
  EXPECT_EQ(DeviceState(D3DRS_ALPHATESTENABLE), 0u);
}

// The recorded text holds the flags, colour, depth and stencil. Flags 7 clear the target, depth
// and stencil together. draw_clear uses full alpha, while draw_clear_alpha limits its own to 0 to
// 1 and truncates: 0.5 gives 7F, 3 gives FF and -3 gives 00.
TEST_F(GraphicColour, ClearsFillTheTarget) {
  Open();
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* call;
  };
  // The device takes 0xAARRGGBB.
  const Case cases[] = {
      {"draw_clear", {0x0000FF}, "Clear 7 FFFF0000 1 0"},
      {"draw_clear", {0x112233 + 0.5}, "Clear 7 FF342211 1 0"},  // halves to even
      {"draw_clear_alpha", {0x00FF00, 0.5}, "Clear 7 7F00FF00 1 0"},
      {"draw_clear_alpha", {0xFF0000, 3}, "Clear 7 FF0000FF 1 0"},
      {"draw_clear_alpha", {0xFF0000, -3}, "Clear 7 000000FF 1 0"},
  };
  for (const Case& c : cases) {
    // Emptied for each case so that comparing the whole list proves exactly one clear was made by
    // this call.
    host_.device->calls.clear();
    std::vector<GameValue> args;
    for (double a : c.args) args.push_back(R(a));
    Call(c.name, std::move(args));
    EXPECT_EQ(host_.device->CallsStartingWith("Clear"), std::vector<std::string>{c.call}) << c.name;
  }
}

// Unlike the colour functions, this one rejects a string instead of reading it as 0. A wrong kind
// or count raises an error that is not fatal and leaves the switch as it was.
TEST_F(GraphicColour, DrawEventSwitchChecksCountAndKind) {
  Run_Values().draw_events = 1;
  CallResult r = Call("draw_enable_drawevent", {S("0")});
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.fatal);
  EXPECT_EQ(r.message, "Illegal argument type");
  EXPECT_EQ(Run_Values().draw_events, 1);
  r = Call("draw_enable_drawevent", {R(0), R(0)});
  EXPECT_EQ(r.message, "Illegal argument count");
  EXPECT_EQ(Run_Values().draw_events, 1);
  // Here 0.5 already counts as on, unlike the write mask flags. The switch starts at 1 so that a
  // wrong reading as off would show.
  r = Call("draw_enable_drawevent", {R(0.5)});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(Run_Values().draw_events, 1);
  Call("draw_enable_drawevent", {R(0.49)});
  EXPECT_EQ(Run_Values().draw_events, 0);
  Call("draw_enable_drawevent", {R(1)});
  EXPECT_EQ(Run_Values().draw_events, 1);
}

// The result is -1 on success as well as on error, so a caller can tell them apart only by the
// error. 0.5 is off for this switch, and the messages carry a different name from the one the
// function is called by.
TEST_F(GraphicColour, CornerIdSwitchIsStrictAndChecked) {
  CallResult r = Call("shader_enable_corner_id", {R(1)});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.real, -1);
  EXPECT_TRUE(Texture_CornerIds());
  r = Call("shader_enable_corner_id", {R(0.5)});
  EXPECT_FALSE(Texture_CornerIds());
  // Turned on again so that a rejected call that still cleared the switch would be noticed.
  Call("shader_enable_corner_id", {R(1)});
  r = Call("shader_enable_corner_id", {S("x")});
  EXPECT_EQ(r.message, "draw_enable_corner_id: Illegal argument type");
  EXPECT_EQ(r.real, -1);
  EXPECT_TRUE(Texture_CornerIds());
  r = Call("shader_enable_corner_id", {});
  EXPECT_EQ(r.message, "draw_enable_corner_id: Illegal argument count");
  EXPECT_TRUE(Texture_CornerIds());
}

}  // namespace
}  // namespace builtintest

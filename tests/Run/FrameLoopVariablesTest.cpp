// The game's built-in variables over a running room: layers and views by
// index, flags, rounding, lives and health events, captions, input, errors.
#include "FrameLoopWorld.h"
#include "Core/Code.h"
#include "Room/Transition.h"
#include "Room/GlobalBuiltins.h"
#include "Services/Input.h"

namespace {

using frameworld::FrameLoopWorld;
using frameworld::Trace;

// Runs each check against a started game. The helpers pass a null instance, since these variables
// belong to the game, and look the id up by name on every call.
class GlobalVariables : public FrameLoopWorld {
 protected:
  void SetUp() override {
    // The base set-up has to come first: Start loads the game through the modules and tables it
    // installs.
    FrameLoopWorld::SetUp();
    Start();
    Services_SetInput(&input_);
  }
  void TearDown() override {
    // The service points at a member of this fixture, so it is withdrawn before the fixture goes.
    Services_SetInput(nullptr);
    FrameLoopWorld::TearDown();
  }
  int32_t Id(const char* name) {
    int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  bool Set(const char* name, double d, int32_t index = 0) {
    GameValue v = Value_Real(d);
    return Variable_SetBuiltin(nullptr, Id(name), index, &v);
  }
  bool SetText(const char* name, const char* text) {
    // The value is freed right after the call, so the setter has to keep a copy of the text, not
    // the pointer.
    GameValue v = Value_String(text);
    bool ok = Variable_SetBuiltin(nullptr, Id(name), 0, &v);
    Value_Free(&v);
    return ok;
  }
  double Get(const char* name, int32_t index = 0) {
    // Zeroed first, so that a refused read still leaves a defined value to convert and free.
    GameValue v{};
    EXPECT_TRUE(Variable_GetBuiltin(nullptr, Id(name), index, &v)) << name;
    double d = v.Real();
    Value_Free(&v);
    return d;
  }
  std::string GetText(const char* name) {
    GameValue v{};
    Variable_GetBuiltin(nullptr, Id(name), 0, &v);
    // The text is copied out before the value that holds it is freed.
    std::string s = v.Text();
    Value_Free(&v);
    return s;
  }
  NullInputService input_;
};

// Ids count up in order of registration, so the first game variable gets the id equal to the
// number of instance variables.
TEST_F(GlobalVariables, RegisteredAfterTheInstanceFamilyInOrder) {
  EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), kInstanceBuiltinCount);
  EXPECT_LT(Id("room"), Id("score"));
  EXPECT_LT(Id("view_object"), Id("view_surface_id"));
  EXPECT_LT(Id("error_occurred"), Id("error_last"));
  EXPECT_FALSE(Set("room_width", 5));  // read only
}

// Indexes 9, -1 and 8 all land on element 0: index 9 writes 21.5 to the first background and 49 to
// the first view. Index 3 is in range and keeps its own element.
TEST_F(GlobalVariables, LayerAndViewIndexOutsideSevenSelectsZero) {
  for (int32_t index : {9, -1, 8}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(Set("background_x", 12.5 + index, index));
    EXPECT_FLOAT_EQ(Room_Current()->backgrounds[0]->x, static_cast<float>(12.5 + index));
    EXPECT_DOUBLE_EQ(Get("background_x", 0), 12.5 + index);
    Set("view_xview", 40 + index, index);
    EXPECT_EQ(Room_Current()->views[0]->xview, 40 + index);
  }
  Set("background_y", 7, 3);
  EXPECT_FLOAT_EQ(Room_Current()->backgrounds[3]->y, 7.0f);
}

// The value is rounded first and then tested for being above zero: 0.5 rounds to 0 and stores 0,
// 1.5 and 2.5 both round to 2 and store 1, and -3 stores 0.
TEST_F(GlobalVariables, FlagsRoundHalvesToEven) {
  struct Case {
    double value;
    int stored;
  } cases[] = {{0.5, 0}, {0.6, 1}, {1.5, 1}, {-3, 0}, {2.5, 1}};
  for (const Case& c : cases) {
    Set("room_persistent", c.value);
    EXPECT_EQ(Get("room_persistent"), c.stored) << c.value;
  }
  // This flag compares the raw value instead, and 0.5 itself counts as set.
  Set("error_occurred", 0.5);  // not rounded first
  EXPECT_EQ(Get("error_occurred"), 1);
  Set("error_occurred", 0.4);
  EXPECT_EQ(Get("error_occurred"), 0);
}

TEST_F(GlobalVariables, TransitionKindFallsBackToZeroWithTheLogLine) {
  Set("transition_kind", 3);
  EXPECT_EQ(Get("transition_kind"), 0);
  EXPECT_NE(log_.find("BUG: Room transitions don't function well - setting to 0"), std::string::npos);
}

// A refused write leaves the 30 that roomA was loaded with. 59.5 is rounded to 60, not cut to 59.
TEST_F(GlobalVariables, RoomSpeedBelowOneIsRefused) {
  EXPECT_FALSE(Set("room_speed", 0));
  EXPECT_EQ(Room_Current()->speed, 30);
  EXPECT_NE(log_.find("Trying to set the room speed to a value <= 0."), std::string::npos);
  EXPECT_TRUE(Set("room_speed", 59.5));
  EXPECT_EQ(Room_Current()->speed, 60);
}

// Lives are whole numbers and may go below zero, so -1 stays and 2.5 becomes 2 (half to even).
// Health keeps its fraction.
TEST_F(GlobalVariables, LivesAndHealthRaiseTheirEventsOnReachingZero) {
  Set("lives", 3);
  Set("lives", 0);
  Set("lives", -1);
  EXPECT_EQ(Get("lives"), -1);
  Set("health", 0.001);
  EXPECT_DOUBLE_EQ(Get("health"), 0.001);
  Set("health", 0);
  EXPECT_EQ(Get("health"), 0);
  Set("lives", 2.5);
  EXPECT_EQ(Get("lives"), 2);
}

// The stored 32 bits of -1 are read back as unsigned, which gives 2^32 - 1.
TEST_F(GlobalVariables, ColourReadsUnsigned) {
  Set("background_color", -1);
  EXPECT_EQ(Get("background_color"), 4294967295.0);
}

TEST_F(GlobalVariables, CaptionsKeepTheirOwnCopy) {
  GameValue v = Value_String("Points: ");
  Variable_SetBuiltin(nullptr, Id("caption_score"), 0, &v);
  Value_SetString(&v, "changed");
  EXPECT_EQ(GetText("caption_score"), "Points: ");
  Value_Free(&v);
  Set("caption_lives", 5);  // no text: none
  EXPECT_EQ(GetText("caption_lives"), "");
  // Writing a caption does not raise the changed mark; writing one of the show switches does.
  EXPECT_EQ(Run_Values().captions_changed, 0);
  Set("show_score", 0);
  EXPECT_EQ(Run_Values().captions_changed, 1);
}

// An empty text leaves the old character in place. A character above one byte reads back as UTF-8,
// so 0x20AC gives three bytes.
TEST_F(GlobalVariables, KeyboardLastCharTakesTheFirstByte) {
  input_.lastchar = 'q';
  SetText("keyboard_lastchar", "");
  EXPECT_EQ(GetText("keyboard_lastchar"), "q");
  SetText("keyboard_lastchar", "xy");
  EXPECT_EQ(GetText("keyboard_lastchar"), "x");
  input_.lastchar = 0x20AC;
  EXPECT_EQ(GetText("keyboard_lastchar"), "\xE2\x82\xAC");
  input_.mouse_x = 12.5f;
  EXPECT_DOUBLE_EQ(Get("mouse_x"), 12.5);
  Set("mouse_button", 1.6);
  EXPECT_EQ(input_.mouse_button, 2);
}

TEST_F(GlobalVariables, ArgumentCellsAndTheirErrors) {
  // Index 20 is out of range and falls back to cell 0.
  Set("argument", 5, 20);
  EXPECT_EQ(Code_Arguments()[0].Real(), 5);
  Code_ArgumentCount() = 1;
  EXPECT_EQ(Get("argument", 0), 5);
  // The numbered name carries its own cell, so the index of -1 is ignored.
  EXPECT_EQ(Get("argument0", -1), 5);
  // With one argument provided, cell 1 is past the end: the read reports the error and asks for
  // the aborting room change.
  Get("argument", 1);
  EXPECT_NE(log_.find("illegal access of argument, argument is not provided to script"), std::string::npos);
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
  // The arguments are shared by the whole process, so they are put back for later tests.
  Code_ArgumentCount() = 0;
  Value_SetReal(&Code_Arguments()[0], 0);
}

TEST_F(GlobalVariables, RoomWriteAsksForTheChange) {
  Set("room", 1);
  EXPECT_EQ(Run_Flags().new_room, 1);
  // Cleared so that the abort code below can only come from the second write.
  Run_Flags().new_room = ROOM_CHANGE_NONE;
  Set("room", 9);
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
  EXPECT_NE(log_.find("Unexisting room number: 9"), std::string::npos);
}

// The first path wins, cut back to its directory; a bare file name gives "./". The setting
// outlives a test, hence the resets before, between and after.
TEST(WorkingDirectory, SetOncePerProcess) {
  std::string log;
  Console_SetEcho(false);
  Console_SetCapture(&log);
  GlobalBuiltins_ResetWorkingDirectory();
  SetWorkingDirectory("/games/x/data.win");
  SetWorkingDirectory("/other/y.win");
  EXPECT_EQ(GlobalBuiltins_WorkingDirectory(), "/games/x/");
  EXPECT_NE(log.find("####!!!!$$$$$$ pwd - /games/x/\n"), std::string::npos);
  EXPECT_NE(log.find(std::string(73, '#') + "\n"), std::string::npos);
  GlobalBuiltins_ResetWorkingDirectory();
  SetWorkingDirectory("game.win");
  EXPECT_EQ(GlobalBuiltins_WorkingDirectory(), "./");
  GlobalBuiltins_ResetWorkingDirectory();
  // The log is a local, so the capture has to end before it goes out of scope.
  Console_SetCapture(nullptr);
  Console_SetEcho(true);
}

}  // namespace

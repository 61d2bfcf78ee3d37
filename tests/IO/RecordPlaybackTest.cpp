// Recording the frame input state and playing it back: a recorded run gives the
// same states again, a file written from the layout by an independent script
// plays as expected, and damaged files stop the playback with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "IO/IO.h"
#include "IO/IORecord.h"
#include "IO/InputService.h"
#include "Runner/CommandLine.h"
#include "TestUtil.h"

namespace {

using RecordFrame = std::vector<uint8_t>;

RecordFrame Encoded() {
  RecordFrame f(kIORecordFrameBytes);
  IORecord_EncodeFrame(f.data());
  return f;
}

// The input of a short run, one step per frame, through the service the window
// procedure calls. The first frame drops what came before it.
std::vector<std::function<void(IInputService&)>> Script() {
  return {
      [](IInputService&) {},
      [](IInputService& in) { in.OnKeyDown(65, 0, 0); in.OnChar('h'); in.OnMouseMove(10, 20); },
      [](IInputService& in) { in.OnKeyDown(65, 0, 1); in.OnChar('i'); in.OnMouseDown(1, 10, 20); },
      [](IInputService& in) { in.OnKeyUp(65, 0); in.OnWheelUp(); in.OnMouseMove(11, 22); },
      [](IInputService& in) { in.OnMouseUp(1, 11, 22); in.OnChar(8); in.OnKeyDown(16, 0, 0); in.OnKeyDown(160, 0, 0); },
      [](IInputService&) {},
      [](IInputService& in) { in.OnKeyDown(66, 0, 0); in.OnKeyUp(66, 0); in.OnWheelDown(); },
  };
}

class RecordPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    Input_Service().Shutdown();
    Console_SetCapture(nullptr);
  }
  void Start(const std::vector<std::string>& options) {
    std::vector<std::string> tokens{"runner"};
    tokens.insert(tokens.end(), options.begin(), options.end());
    Runner_ParseArguments(tokens);
    Input_Service().Init();
  }
  void MakeFile(const std::string& path, const char* kind) {
    int status = -1;
    testutil::RunCommand("/usr/bin/python3 " + testutil::ShellQuote(testutil::SourceDir() + "/tests/IO/make_record.py") +
                             " " + testutil::ShellQuote(path) + " " + kind,
                         &status);
    ASSERT_EQ(status, 0);
  }

  testutil::TempDir dir_;
  std::string log_;
};

TEST_F(RecordPlayback, APlayedBackRecordingGivesTheSameStatesFrameByFrame) {
  const std::string file = dir_.File("run.rec");
  IInputService& in = Input_Service();
  Start({"-record", file});
  std::vector<RecordFrame> recorded;
  for (auto& step : Script()) {
    step(in);
    in.Update();
    recorded.push_back(Encoded());
  }
  in.Shutdown();
  EXPECT_EQ(testutil::ReadFile(file).size(), recorded.size() * kIORecordFrameBytes);

  // A fresh process plays it back; live input during playback has no effect.
  Input_ResetProcessState();
  Runner_ResetFlags();
  Start({"-playback", file});
  for (size_t i = 0; i < recorded.size(); ++i) {
    in.OnKeyDown(90, 0, 0);
    in.OnMouseDown(2, 0, 0);
    in.Update();
    EXPECT_EQ(Encoded(), recorded[i]) << "frame " << i;
    EXPECT_FALSE(in.KeyHeld(90)) << "frame " << i;
    EXPECT_FALSE(in.MouseHeld(2)) << "frame " << i;
  }
  // Past the end: held keys stay held, nothing is pressed or released.
  in.Update();
  EXPECT_TRUE(in.KeyHeld(16));
  EXPECT_TRUE(in.KeyHeld(160));
  EXPECT_FALSE(in.KeyPressed(16));
  EXPECT_FALSE(in.WheelDown());
  EXPECT_EQ(in.KeyboardString(), "h");
  EXPECT_NE(log_.find("Playback ended after 7 record frames"), std::string::npos) << log_;
}

TEST_F(RecordPlayback, BothOptionsPlayBackAndRecordNothing) {
  const std::string file = dir_.File("both.rec");
  MakeFile(file, "good");
  const std::string before = testutil::ReadFile(file);
  Start({"-record", file, "-playback", file});
  EXPECT_TRUE(IORecord_PlaybackOn());
  EXPECT_FALSE(IORecord_RecordingOn());
  for (int i = 0; i < 4; ++i) Input_Service().Update();
  EXPECT_EQ(testutil::ReadFile(file), before);
}

// What a frame written by the independent script shows the game.
struct ScriptFrame {
  bool a_down, a_pressed, a_released;
  int32_t current, last;
  uint16_t last_char;
  const char* text;
  bool left_down, left_pressed, left_released, wheel_up, wheel_down;
  int32_t button, last_button, mouse_x, mouse_y, cursor_x;
};

TEST_F(RecordPlayback, AFileWrittenFromTheLayoutPlaysAsItSays) {
  const std::string file = dir_.File("script.rec");
  MakeFile(file, "good");
  Start({"-playback", file});
  const ScriptFrame expected[] = {
      {true, true, false, 65, 65, 'i', "hi", true, true, false, true, false, 1, 1, 100, 50, 7},
      {true, false, false, 65, 65, '!', "hi!", false, false, true, false, true, 0, 1, 101, 51, 9},
      {false, false, true, 0, 65, '!', "hi!", false, false, false, false, false, 0, 1, 101, 51, 9},
      // after the end: the last frame's state without its released flags
      {false, false, false, 0, 65, '!', "hi!", false, false, false, false, false, 0, 1, 101, 51, 9},
  };
  int i = 0;
  for (const ScriptFrame& e : expected) {
    IO_Update();
    EXPECT_EQ(IO_KeyCheck(65), e.a_down) << i;
    EXPECT_EQ(IO_KeyCheckPressed(65), e.a_pressed) << i;
    EXPECT_EQ(IO_KeyCheckReleased(65), e.a_released) << i;
    EXPECT_EQ(IO_GetCurrentKey(), e.current) << i;
    EXPECT_EQ(IO_GetLastKey(), e.last) << i;
    EXPECT_EQ(IO_GetLastChar(), e.last_char) << i;
    EXPECT_EQ(IO_GetKeyboardString(), e.text) << i;
    EXPECT_EQ(IO_MouseButtonDown(1, 0), e.left_down) << i;
    EXPECT_EQ(IO_MouseButtonPressed(1, 0), e.left_pressed) << i;
    EXPECT_EQ(IO_MouseButtonReleased(1, 0), e.left_released) << i;
    EXPECT_EQ(IO_MouseWheelUp(0), e.wheel_up) << i;
    EXPECT_EQ(IO_MouseWheelDown(0), e.wheel_down) << i;
    EXPECT_EQ(IO_GetMouseButton(0), e.button) << i;
    EXPECT_EQ(IO_GetLastMouseButton(0), e.last_button) << i;
    EXPECT_EQ(IO_FrameState().mouse_x, e.mouse_x) << i;
    EXPECT_EQ(IO_FrameState().mouse_y, e.mouse_y) << i;
    EXPECT_EQ(IO_FrameState().cursor_x, e.cursor_x) << i;
    ++i;
  }
  EXPECT_FALSE(IORecord_PlaybackFailed());
}

struct DamageCase {
  const char* kind;
  const char* message;
};

class DamagedFiles : public RecordPlayback, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFiles, StopThePlaybackWithAMessageAndKeepTheLastGoodFrame) {
  const DamageCase& c = GetParam();
  const std::string file = dir_.File("damaged.rec");
  MakeFile(file, c.kind);
  Start({"-playback", file});
  for (int i = 0; i < 5; ++i) IO_Update();
  EXPECT_TRUE(IORecord_PlaybackFailed()) << c.kind;
  EXPECT_NE(log_.find(c.message), std::string::npos) << c.kind << ": " << log_;
  // RecordFrame 0 (or 1 for the cut file) is the last good one; its held key stays,
  // but no bad byte reached the state.
  EXPECT_EQ(IO_GetLastKey(), 65) << c.kind;
  EXPECT_FALSE(IO_KeyCheck(10)) << c.kind;
  EXPECT_FALSE(IO_KeyCheckPressed(65)) << c.kind;
}

INSTANTIATE_TEST_SUITE_P(Record, DamagedFiles, ::testing::Values(
    DamageCase{"truncated", "Playback stopped at record frame 3: the file ends inside the frame"},
    DamageCase{"badflag", "Playback stopped at record frame 2: a key flag other than 0 or 1"},
    DamageCase{"badkey", "Playback stopped at record frame 2: a key code outside 0 to 255"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.kind); });

TEST_F(RecordPlayback, AMissingPlaybackFileIsReportedAndStillReplacesLiveInput) {
  Start({"-playback", dir_.File("absent.rec")});
  Input_Service().OnKeyDown(65, 0, 0);
  IO_Update();
  EXPECT_FALSE(IO_KeyCheck(65));
  EXPECT_NE(log_.find("Could not open the playback file"), std::string::npos) << log_;
}

TEST_F(RecordPlayback, AStringWithoutTerminatorEndsAtItsLastUnit) {
  // A frame whose 1025 units are all letters: the string is cut at 1024.
  RecordFrame f(kIORecordFrameBytes, 0);
  for (size_t unit = 0; unit < 1025; ++unit) f[2 + unit * 2] = 'q';
  const char* reason = nullptr;
  ASSERT_TRUE(IORecord_DecodeFrame(f.data(), &reason)) << reason;
  EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'q'));
}

}  // namespace

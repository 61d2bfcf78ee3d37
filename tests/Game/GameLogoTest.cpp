// The logo splash of the start-up object, with input fed through the playback
// path: the timeline without input, a skip by a held key and by one press.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "IO/IORecord.h"
#include "code/GameRuntime.h"

namespace {

using gameworld::GameWorld;
namespace room = gameres::room;
namespace spr = gameres::sprite;
constexpr double kLogo = gameres::object::objVrelLogo;
// Offsets in a record frame: the current key, key down and key pressed.
constexpr size_t kCurrentKey = 2056, kKeyDown = 2060, kKeyPressed = 2572;

// `frames` record frames with the key 'A' down in [from, to), pressed in the first.
std::string Playback(int32_t frames, int32_t from, int32_t to) {
  std::string bytes;
  for (int32_t f = 0; f < frames; ++f) {
    std::string frame(kIORecordFrameBytes, '\0');
    if (f >= from && f < to) {
      frame[kKeyDown + 'A'] = 1;
      if (f == from) frame[kKeyPressed + 'A'] = 1;
      frame[kCurrentKey] = 'A';
    }
    bytes += frame;
  }
  return bytes;
}

// Starts the world with the playback file and traces the splash.
void StartTraced(GameWorld& world, const std::string& playback) {
  world.WriteSaveFile("input.rec", playback);
  ASSERT_TRUE(world.Start({"-playback", world.SaveFile("input.rec")})) << world.Log();
  world.Trace("room", [&world] { return world.CurrentRoom(); });
  world.Trace("visible", [] { return tdl::DotB(kLogo, bv::visible); });
  world.Trace("fade", [] { return tdl::DotR(kLogo, iv::fade); });
  world.Trace("sprite", [] { return tdl::DotB(kLogo, bv::sprite_index); });
}

// The first frame at which the series holds the value, -1 when none.
int32_t FirstAt(const std::vector<double>& series, double value) {
  auto it = std::find(series.begin(), series.end(), value);
  return it == series.end() ? -1 : static_cast<int32_t>(it - series.begin());
}

// Steps of the fade at `per_step` (single-precision alpha) until the alpha is -3 or less.
int32_t FadeSteps(float per_step) {
  float alpha = 1;
  int32_t steps = 0;
  while (!(alpha - -3.0 < 1e-5)) {
    alpha = static_cast<float>(static_cast<double>(alpha) - per_step);
    ++steps;
  }
  return steps;
}

TEST(GameLogo, WithoutInputTheSplashRunsOutIntoTheTitle) {
  GameWorld world;
  StartTraced(world, Playback(1, 1, 1));
  world.Frames(700);
  const auto& rooms = world.Traced("room");
  const auto& visible = world.Traced("visible");
  EXPECT_EQ(FirstAt(visible, 1), 29) << "shown on the 30th step";
  int32_t part2 = FirstAt(world.Traced("sprite"), spr::sprVrelLogoPart2);
  int32_t part3 = FirstAt(world.Traced("sprite"), spr::sprVrelLogoPart3);
  int32_t part4 = FirstAt(world.Traced("sprite"), spr::sprVrelLogoPart4);
  ASSERT_GT(part2, 29);
  EXPECT_EQ(part3 - part2, 12) << "three frames at a quarter frame per step";
  // Where inside its step the runner counts a new alarm down is the frame
  // loop's; the splash allows a step either way.
  EXPECT_NEAR(part4 - part3, 12 + 30, 1) << "the last frame of the third part holds 30 steps";
  int32_t fade = FirstAt(world.Traced("fade"), 1);
  EXPECT_NEAR(fade - part4, 44 + 180, 1) << "eleven frames, then the hold of 180 steps";
  int32_t title = FirstAt(rooms, room::roomIntro);
  EXPECT_EQ(title - fade, FadeSteps(0.03f) - 1) << "the fade runs until the alpha reaches -3";
  EXPECT_EQ(FadeSteps(0.03f), 134);
  EXPECT_EQ(world.CurrentRoom(), room::roomIntro);
}

TEST(GameLogo, OnePressBeforeTheLogoShowsLeavesSixteenStepsLater) {
  GameWorld world;
  StartTraced(world, Playback(40, 5, 6));
  world.Frames(40);
  const auto& rooms = world.Traced("room");
  EXPECT_EQ(FirstAt(world.Traced("fade"), 1), 5) << "the skip starts the fade in the same step";
  EXPECT_EQ(FirstAt(rooms, room::roomIntro), 5 + FadeSteps(0.25f) - 1);
  EXPECT_EQ(FadeSteps(0.25f), 16);
  EXPECT_EQ(FirstAt(world.Traced("visible"), 1), -1) << "the logo is never shown";
}

TEST(GameLogo, AHeldKeySkipsInTwoSteps) {
  GameWorld world;
  StartTraced(world, Playback(60, 40, 60));
  world.Frames(60);
  const auto& rooms = world.Traced("room");
  EXPECT_EQ(FirstAt(world.Traced("visible"), 1), 29);
  EXPECT_EQ(FirstAt(world.Traced("fade"), 1), 40);
  EXPECT_EQ(FirstAt(rooms, room::roomIntro), 41);
}

}  // namespace

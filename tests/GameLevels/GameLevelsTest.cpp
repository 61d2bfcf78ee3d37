// The story levels' scenes: the first level's opening (first viewing and skips
// through playback) and closing with the lift ride, the lift level's hand-over to
// the boss room, the boss room's opening, the rooms' creation codes, and the
// effects' lifetimes and curves, each run checked against the python model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "IO/IORecord.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;
namespace spr = gameres::sprite;
// The sample a trace gets for a frame in which its instance does not exist. Each series thus keeps
// one value per frame, and a gap cannot be taken for a real value.
constexpr double kLvGone = -99999;
// Byte offsets inside one frame of an input record. The two key tables hold a byte per key code,
// so Space (32) is at 2060 + 32 = 2092 for down and 2572 + 32 = 2604 for pressed.
constexpr size_t kLvRecCurrentKey = 2056, kLvRecKeyDown = 2060, kLvRecKeyPressed = 2572;
// The tutorial already offered, so the opening runs without it.
const char kLvSettingsFirstViewing[] = "[cutscenes]\ntutorial=1\n";
// With the first cutscene marked as seen, the opening may be skipped with Space.
const char kLvSettingsSeen[] = "[cutscenes]\ntutorial=1\nfirstCutscene=1\n";

// Looks up an instance by its id, which game variables hold as a double. An instance that is still
// found but no longer live also gives null, so comparing the result with null is how the tests ask
// whether something is gone.
Instance* LvById(double id) {
  Instance* inst = Services_World().FindInstance(Int(id));
  return inst && inst->IsLive() ? inst : nullptr;
}

Instance* LvFirst(int32_t object) { return tdl::FindLive(object); }

// Counts the live instances only. The result is a double so that it can be returned straight from
// a trace function.
double LvCount(int32_t object) {
  double n = 0;
  Services_World().VisitObjectInstances(object, [&n](Instance* inst) {
    if (inst->IsLive()) n += 1;
    return true;
  });
  return n;
}

// A variable of an instance (by id) or of an object's first instance, kLvGone when none.
std::function<double()> LvVar(double id, int32_t v) {
  // The id is captured and looked up anew for every sample. A pointer kept here could outlive its
  // instance when that is destroyed or the room changes during the run.
  return [id, v] {
    Instance* inst = LvById(id);
    return inst ? R(inst, v) : kLvGone;
  };
}
// The same for a built-in variable such as the position or the sprite, which B reads and R does
// not.
std::function<double()> LvBuiltin(double id, int32_t bvar) {
  return [id, bvar] {
    Instance* inst = LvById(id);
    return inst ? B(inst, bvar) : kLvGone;
  };
}
// Follows whichever live instance of the object comes first at the time of the sample. A series
// can therefore go on across a room change, where the controller of the next room has another id.
std::function<double()> LvObjVar(int32_t object, int32_t v) {
  return [object, v] {
    Instance* inst = LvFirst(object);
    return inst ? R(inst, v) : kLvGone;
  };
}
// Gives 1 while the instance lives and 0 afterwards, so the model can read the frame of its end
// from the series.
std::function<double()> LvExists(double id) {
  return [id] { return LvById(id) ? 1.0 : 0.0; };
}

// 17 significant digits are enough to read the same double back, so the model compares with the
// very values the game had and not with rounded ones.
std::string LvNumber(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}

// One model record: the case, its inputs and the traced series.
class LvRecord {
 public:
  // The object is opened here and left without its closing brace, so that Num, Text and Raw can go
  // on adding members. With closes it. Strings are written as they are, without escaping, so they
  // must hold no quotes or backslashes.
  LvRecord(const std::string& kase, const std::string& name) {
    body_ = "{\"case\": \"" + kase + "\", \"name\": \"" + name + "\"";
  }
  LvRecord& Num(const std::string& key, double d) {
    body_ += ", \"" + key + "\": " + LvNumber(d);
    return *this;
  }
  LvRecord& Text(const std::string& key, const std::string& text) {
    body_ += ", \"" + key + "\": \"" + text + "\"";
    return *this;
  }
  // Inserts the text unquoted, for nested objects, so it must be valid JSON already.
  LvRecord& Raw(const std::string& key, const std::string& json) {
    body_ += ", \"" + key + "\": " + json;
    return *this;
  }
  // Adds the traced series and closes the record as a single line, since the model's input holds
  // one record per line. The stored body is not changed. The line ends in two braces and a
  // newline, and the debris test counts on these last three characters.
  std::string With(const GameWorld& world, const std::vector<std::string>& names) const {
    std::string out = body_ + ", \"trace\": {";
    for (size_t k = 0; k < names.size(); ++k) {
      out += (k ? ", \"" : "\"") + names[k] + "\": [";
      const auto& values = world.Traced(names[k]);
      for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + LvNumber(values[i]);
      out += "]";
    }
    return out + "}}\n";
  }

 private:
  std::string body_;
};

// Writes the records to a temporary folder and runs the python model on them. The folder belongs
// to this call, so the command has to finish before the function returns. The caller gets the
// model's output and its exit status.
std::string LvRunModel(const std::string& records, int* status) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("cases.jsonl"), records);
  return testutil::RunCommand(
      "/usr/bin/python3 " + testutil::SourceDir() + "/tests/Game/levels_model.py " + dir.File("cases.jsonl"), status);
}

// Passes when the model exits with 0 and its report names the expected number of cases, so records
// that went unread do not count as success. The status starts at -1, and the report is shown on a
// failure.
void LvExpectModel(const std::string& records, int cases) {
  int status = -1;
  std::string report = LvRunModel(records, &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("checked " + std::to_string(cases)), std::string::npos) << report;
}

// `frames` record frames with Space pressed and down in frame `at` (1-based; 0 none).
std::string LvPlaybackSpace(int32_t frames, int32_t at) {
  // Builds the frames one after the other, all zero except the one with the press. The key is
  // therefore down for a single frame and up again in the next. An `at` of 0 matches no frame,
  // since the count starts at 1.
  std::string bytes;
  for (int32_t f = 1; f <= frames; ++f) {
    std::string frame(kIORecordFrameBytes, '\0');
    if (f == at) {
      frame[kLvRecKeyDown + 32] = 1;
      frame[kLvRecKeyPressed + 32] = 1;
      frame[kLvRecCurrentKey] = 32;
    }
    bytes += frame;
  }
  return bytes;
}

// Shared ground of the level tests. Each test gets a fresh fixture and so a game of its own. Tests
// that must change something between the start and the entry into the room do these steps
// themselves and do not call Enter.
class GameLevels : public ::testing::Test {
 protected:
  // Starts the game without sound, with the settings file given, and enters the room.
  void Enter(int32_t r, const std::string& settings, const std::vector<std::string>& extra = {}) {
    // The settings must be on disk before Start, since the game's flags are read from them there.
    world_.WriteSaveFile("score.ini", settings);
    std::vector<std::string> args = {"-noaudio"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(world_.Start(args)) << world_.Log();
    ASSERT_TRUE(world_.GotoRoom(r));
    game_ = LvFirst(obj::game);
    ASSERT_NE(game_, nullptr);
  }
  // The scenes' timelines need no pictures: frames run faster without drawing.
  static void NoDrawing() { gameworld::CallBuiltin("draw_enable_drawevent", {Value_Real(0)}); }
  GameWorld world_;
  // The controller of the room entered last through Enter. It belongs to that room, so after a
  // room change a test has to look the controller up again.
  Instance* game_ = nullptr;
};

// ---- Creation codes ------------------------------------------------------------------

TEST_F(GameLevels, CreationCodesLeaveTheInstancesSetRightAfterRoomStart) {
  // The numbers in the messages name the creation code that each check belongs to. The checks run
  // straight after the room is entered, before any frame could change the values.
  Enter(room::roomLevelStart, kLvSettingsFirstViewing);
  EXPECT_EQ(R(LvById(100037), iv::angle), 135) << "597";
  EXPECT_EQ(R(LvById(100036), iv::angle), 0) << "the first cog keeps its create value";
  Instance* p1 = LvById(100045);
  EXPECT_EQ(B(p1, bv::visible), 0) << "598";
  EXPECT_EQ(R(p1, iv::canMove), 0);
  EXPECT_EQ(B(p1, bv::sprite_index), spr::sprP1Dodge);
  EXPECT_EQ(R(LvById(100046), iv::showHud), 0) << "599";
  Instance* cam = LvFirst(obj::camera);
  EXPECT_EQ(R(cam, iv::camTarget), 100047) << "600";
  // The camera point is the middle of a 1024 x 768 view whose corner is at (880, 912), hence the
  // 512 and 384.
  EXPECT_EQ(R(cam, iv::origX), 880 + 512);
  EXPECT_EQ(R(cam, iv::origY), 912 + 384);
  EXPECT_EQ(R(cam, iv::camFactor), 1);
  EXPECT_EQ(B(game_, bv::background_visible, 1), 0) << "the manager hides the gargoyles";

  ASSERT_TRUE(world_.GotoRoom(room::roomLevelElevator));
  EXPECT_EQ(R(LvById(100048), iv::backgroundChain), 4) << "601 does nothing";
  EXPECT_EQ(R(LvById(100049), iv::backgroundChain), 5) << "602";
  EXPECT_EQ(B(LvById(100051), bv::image_xscale), -1) << "603";
  EXPECT_EQ(R(LvById(100051), iv::switchDodgeSpot), 1);
  for (double lift : {100048, 100049}) {
    Instance* l = LvById(lift);
    // The lift and its dodge location refer to each other by id: dodgeSpot leads from the lift to
    // the spot, and the spot's elevator leads back.
    double spot = R(l, iv::dodgeSpot);
    EXPECT_EQ(DotR(spot, iv::elevator), lift) << "the lift's dodge location knows its lift";
    EXPECT_EQ(DotB(spot, bv::y), B(l, bv::y) - 96);
    EXPECT_EQ(DotB(R(l, iv::cog), bv::x), B(l, bv::x) - 40);
    // The target height differs from run to run, so only its range is checked: from 736 up to, but
    // not including, 864.
    EXPECT_GE(R(l, iv::targetY), 736);
    EXPECT_LT(R(l, iv::targetY), 736 + 128);
  }

  ASSERT_TRUE(world_.GotoRoom(room::roomBoss));
  // When the code of 100057 runs, 100058 has not been placed yet. Storing the id is enough, as it
  // is only looked up later.
  EXPECT_EQ(R(LvById(100057), iv::connectedDodgeLocation2), 100058) << "604 names an instance placed later";
  EXPECT_EQ(R(LvById(100058), iv::connectedDodgeLocation1), 100057) << "605";
  EXPECT_EQ(B(LvById(100059), bv::visible), 0) << "606";
  EXPECT_EQ(R(LvById(100059), iv::canMove), 0);
  EXPECT_EQ(B(LvById(100059), bv::sprite_index), spr::sprP1Dodge);
  EXPECT_EQ(R(LvById(100060), iv::cutscene), 1) << "607";
  EXPECT_EQ(R(LvById(100060), iv::showHud), 0);
  Instance* fade = LvById(100061);
  // The timer starts at its maximum, so the room opens at the very beginning of the fade.
  EXPECT_EQ(R(fade, iv::fadeTimer), 240) << "608";
  EXPECT_EQ(R(fade, iv::fadeTimerMax), 240);
  EXPECT_EQ(B(fade, bv::image_blend), 0);

  ASSERT_TRUE(world_.GotoRoom(room::roomLevelOptions));
  EXPECT_EQ(R(LvById(100076), iv::angle), 135) << "609";
  cam = LvFirst(obj::camera);
  EXPECT_EQ(R(cam, iv::camTarget), 100085) << "610";
  EXPECT_EQ(R(cam, iv::origX), 880 + 512);
  EXPECT_EQ(R(cam, iv::origY), 1048 + 384);
  EXPECT_EQ(R(cam, iv::camFactor), 1);
  EXPECT_EQ(R(LvFirst(obj::game), iv::showHud), 1) << "no code hides the HUD here";
  // Only the shaft is hidden there: the lift's ride never starts.
  Instance* lift = LvFirst(obj::objElevatorStart);
  ASSERT_NE(lift, nullptr);
  // The height is taken before the frames run, because the lift is expected to keep it and not to
  // be at a fixed place.
  const double y = B(lift, bv::y);
  world_.Frames(30);
  EXPECT_EQ(B(lift, bv::visible), 0);
  EXPECT_EQ(B(lift, bv::y), y) << "a lift whose ride has not started never moves";
  EXPECT_EQ(world_.CurrentRoom(), room::roomLevelOptions);
}

// ---- The first level's opening -------------------------------------------------------

struct LvOpeningCase {
  const char* name;
  // Chooses the settings file: whether the opening counts as watched before, which is what allows
  // a skip.
  bool seen;
  int32_t space_at;  // frame of the Space press, 0 none
  bool vario;
  int32_t frames;  // enough for the hand-over
};

class GameLevelsOpening : public GameLevels, public ::testing::WithParamInterface<LvOpeningCase> {};

TEST_P(GameLevelsOpening, FollowsTheModel) {
  const LvOpeningCase& c = GetParam();
  const int32_t frames = c.frames;
  // The record is five frames longer than the run, so the playback does not end before the test
  // does. It must be written before Start, which is given its path.
  world_.WriteSaveFile("input.rec", LvPlaybackSpace(frames + 5, c.space_at));
  world_.WriteSaveFile("score.ini", c.seen ? kLvSettingsSeen : kLvSettingsFirstViewing);
  ASSERT_TRUE(world_.Start({"-noaudio", "-playback", world_.SaveFile("input.rec")})) << world_.Log();
  // The mode has to be set after the start and before the room is entered, so that the opening
  // begins in it.
  SetG(gv::varioMode, c.vario ? 1 : 0);
  ASSERT_TRUE(world_.GotoRoom(room::roomLevelStart));
  NoDrawing();
  // The traces are set up before the first frame, so that the first sample of every series belongs
  // to frame 1 and the model's frame numbers fit.
  world_.Trace("char", LvBuiltin(100040, bv::sprite_index));
  world_.Trace("window", LvBuiltin(100038, bv::sprite_index));
  world_.Trace("speed", [] { return G(gv::gameSpeed); });
  world_.Trace("visible", LvBuiltin(100045, bv::visible));
  world_.Trace("canMove", LvVar(100045, iv::canMove));
  world_.Trace("cutscene", LvVar(100046, iv::cutscene));
  world_.Trace("showHud", LvVar(100046, iv::showHud));
  world_.Trace("ticksDecimal", LvVar(100046, iv::ticksDecimal));
  world_.Trace("flashPer", LvVar(100046, iv::flashAlphaPerStep));
  // The spawn schedule's first row (the opening fodder at 450), on the spawner the
  // controller makes in frame 1: a skip sets the clock just before it.
  world_.Frames(1);
  Instance* spawner = LvFirst(obj::managerSpawner);
  ASSERT_NE(spawner, nullptr);
  // The first row's time is read from the game's own grid and handed to the model, which needs it
  // to tell where a skip puts the clock.
  const double first_spawn =
      CallR(bf::ds_grid_get, nullptr, nullptr, {R(spawner, iv::enemyGrid), 0, 0});
  EXPECT_EQ(first_spawn, 450);

  // One frame has already run for the spawner, so this completes the number given by the case.
  world_.Frames(frames - 1);

  LvRecord rec("opening", c.name);
  rec.Num("seen", c.seen).Num("skip", c.space_at).Num("first", first_spawn).Num("vario", c.vario);
  // The model gets the sprite numbers from the game and so needs no table of its own. The Vario
  // mode gets up with another sprite, which is why the rise entry depends on the case.
  rec.Raw("sprites", "{\"jump\": " + LvNumber(spr::sprP1Jump) + ", \"land\": " + LvNumber(spr::sprP1Land) +
                         ", \"rise\": " + LvNumber(c.vario ? spr::sprP1VarioRise : spr::sprP1Rise) +
                         ", \"equip\": " + LvNumber(spr::sprP1VarioEquipMask) +
                         ", \"after\": " + LvNumber(spr::sprP1VarioAfterMask) + ", \"window\": " +
                         LvNumber(spr::sprWindow) + ", \"broken\": " + LvNumber(spr::sprWindowBroken) + "}");
  // Only a first viewing has the seen flag still to set, so only then does the record name the
  // settings file for the model to look into.
  if (!c.seen) rec.Text("ini", world_.SaveFile("score.ini"));
  std::string line = rec.With(world_, {"char", "window", "speed", "visible", "canMove", "cutscene", "showHud",
                                       "ticksDecimal", "flashPer"});
  LvExpectModel(line, 1);
  // Holds for all the cases: the flag came from the settings file or was set by the scene.
  EXPECT_EQ(G(gv::firstCutsceneSeen), 1);
}

// The same press in frame 50 is tried three ways: it is ignored on a first viewing and in the
// Vario mode, and it skips an opening seen before. The runs without a skip need 470 frames, while
// the skipped ones reach play sooner and stop at 120 and 270.
INSTANTIATE_TEST_SUITE_P(Viewings, GameLevelsOpening,
                         ::testing::Values(LvOpeningCase{"FirstViewingIgnoresSpace", false, 50, false, 470},
                                           LvOpeningCase{"SkipBeforeTheBurst", true, 50, false, 120},
                                           LvOpeningCase{"SkipDuringTheLeap", true, 200, false, 270},
                                           LvOpeningCase{"VarioPutsOnTheMaskAndCannotSkip", true, 50, true, 470}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tutorial comes between the landing and the getting up; its end sets alarm 2.
TEST_F(GameLevels, TheTutorialHoldsTheLandingUntilItEnds) {
  // The tutorial entry is left out on purpose, which makes the game offer the tutorial. The
  // cutscene is marked as seen.
  world_.WriteSaveFile("score.ini", "[cutscenes]\nfirstCutscene=1\n");
  ASSERT_TRUE(world_.Start({"-noaudio"})) << world_.Log();
  ASSERT_EQ(G(gv::tutorial), 1) << "offered on the first start";
  ASSERT_TRUE(world_.GotoRoom(room::roomLevelStart));
  game_ = LvFirst(obj::game);
  Instance* intro = LvById(100040);
  NoDrawing();
  int32_t landed = 0;
  // Searches for the first frame that shows the landing sprite. If it never comes within 400
  // frames, `landed` stays 0 and the assertion below ends the test.
  for (int32_t f = 1; f <= 400 && !landed; ++f) {
    world_.Frames(1);
    if (Eq(B(intro, bv::sprite_index), spr::sprP1Land)) landed = f;
  }
  ASSERT_GT(landed, 140);
  world_.Frames(10);
  // The landing's end asked the controller for the tutorial (120 steps, counted down once since).
  EXPECT_EQ(B(game_, bv::alarm, 0), 119);
  // An alarm of -1 is not running. Without the tutorial the getting up would come from this alarm,
  // so here it must wait for someone else to set it.
  EXPECT_EQ(B(intro, bv::alarm, 2), -1) << "no getting up of its own";
  // 130 frames are more than the 119 left on the controller's alarm, so the tutorial must exist by
  // now.
  world_.Frames(130);
  ASSERT_EQ(LvCount(obj::objTutorial), 1);
  EXPECT_EQ(B(intro, bv::sprite_index), spr::sprP1Land) << "held while the tutorial runs";
  // The tutorial's end.
  Script(tdl_Script_Destroy, game_, nullptr, {obj::objTutorial});
  // Puts 60 into alarm 2 of the character, as the end of the tutorial does, so the getting up
  // starts 60 steps from here.
  SetB(intro, bv::alarm, 60, 2);
  world_.Frames(60);
  EXPECT_EQ(B(intro, bv::sprite_index), spr::sprP1Rise);
  world_.Frames(30);
  EXPECT_EQ(LvById(100040), nullptr);
  EXPECT_EQ(B(LvById(100045), bv::visible), 1);
  EXPECT_EQ(R(game_, iv::levelStarted), 1);
}

// ---- The first level's closing and the lift ride ---------------------------------------

TEST_F(GameLevels, ClosingStrikesBurstsAndRidesToTheLiftLevel) {
  Enter(room::roomLevelStart, kLvSettingsFirstViewing);
  NoDrawing();
  // No opening: its character would change the game speed.
  Script(tdl_Script_Destroy, game_, nullptr, {100040});
  world_.Frames(10);
  // Performed without an instance behind it, the closing has no scope to run in.
  Call(bf::event_user, LvFirst(obj::levelManager1), nullptr, {0});
  EXPECT_EQ(R(game_, iv::levelComplete), 0);
  // The call above must leave no mark: the level is not complete and the manager's alarm is still
  // idle.
  EXPECT_EQ(B(LvFirst(obj::levelManager1), bv::alarm, 0), -1);
  // A player at dodge location 0 dodges to location 1 (100044) when the closing starts.
  Instance* p1 = LvById(100045);
  // Puts the player at the first of two known dodge locations, so that the dodge started by the
  // closing can only lead to 100044.
  WriteElement(p1, iv::dodgeSpotList, 0, 0, Value_Real(100043));
  WriteElement(p1, iv::dodgeSpotList, 0, 1, Value_Real(100044));
  Set(p1, iv::dodgeSpotIndex, 0);
  // An arbitrary score set on this room's controller. It is compared with the global score after
  // the lift ride, to show that it was carried over.
  Set(game_, iv::currentScore, 4711);
  world_.Trace("cogSpeed", LvVar(100036, iv::angleSpeed));
  world_.Trace("flashPer", LvObjVar(obj::game, iv::flashAlphaPerStep));
  world_.Trace("liftVisible", LvBuiltin(100041, bv::visible));
  world_.Trace("liftY", LvBuiltin(100041, bv::y));
  world_.Trace("speed", [] { return G(gv::gameSpeed); });
  // The room number is a series too, so the model can check the frame of the change and not just
  // that it happened.
  world_.Trace("room", [this] { return world_.CurrentRoom(); });
  world_.Trace("debris", [] { return LvCount(obj::objWindowDebris); });
  // The second cog, turned by the first strike until it rests.
  Instance* cog = LvById(100037);
  LvRecord cog_rec("cog", "cog");
  // The model follows this cog for 59 frames only, because the second strike comes at about frame
  // 60 and would turn it again.
  cog_rec.Num("speed", 12).Num("angle", R(cog, iv::angle)).Num("imageAngle", B(cog, bv::image_angle)).Num("frames", 59);
  const double angle0 = R(cog, iv::angle);
  world_.Trace("angle", LvVar(100037, iv::angle));
  world_.Trace("imageAngle", LvBuiltin(100037, bv::image_angle));
  world_.Trace("x", LvBuiltin(100037, bv::x));
  world_.Trace("y", LvBuiltin(100037, bv::y));
  // User event 2 of the controller starts the closing. The checks up to the first Frames call
  // cover what it does at once, before any step has run.
  Call(bf::event_user, game_, game_, {2});
  EXPECT_EQ(R(game_, iv::levelComplete), 1);
  EXPECT_EQ(R(game_, iv::cutscene), 1);
  EXPECT_EQ(R(LvById(100045), iv::canMove), 0);
  // The camera point itself is moved and the camera is then aimed at it, so both are checked: the
  // point's new height here and the target below.
  EXPECT_EQ(B(LvById(100047), bv::y), 1056) << "the camera point moves down";
  EXPECT_EQ(R(LvFirst(obj::camera), iv::camTarget), 100047);
  EXPECT_EQ(R(p1, iv::dodgeSpotIndex), 1);
  EXPECT_EQ(R(p1, iv::dodgeSpotId), 100044);
  EXPECT_EQ(R(p1, iv::dodging), 1);
  world_.Frames(30);
  EXPECT_NEAR(R(cog, iv::angle) - angle0, 138, 1e-9) << "a strike of 12 moves it 138 degrees";
  // Frame 60, where the second strike has turned the player. The background layers must still be
  // hidden, because they belong to the burst, which is checked at frame 300.
  world_.Frames(30);
  EXPECT_EQ(B(p1, bv::image_xscale), -1) << "the player turns left at the second strike";
  EXPECT_EQ(B(game_, bv::background_visible, 1), 0);
  world_.Frames(240);
  for (int32_t layer : {1, 2, 3}) EXPECT_EQ(B(game_, bv::background_visible, layer), 1) << "shown at the burst";
  EXPECT_EQ(LvCount(obj::objArcExit), 1);
  // 30 + 30 + 240 + 290 = 590 frames bring the whole closing, the lift ride and the change of
  // room.
  world_.Frames(290);
  ASSERT_EQ(world_.CurrentRoom(), room::roomLevelElevator);

  LvRecord rec("closing", "closing");
  rec.Raw("rooms", "{\"start\": " + LvNumber(room::roomLevelStart) + ", \"elevator\": " +
                       LvNumber(room::roomLevelElevator) + "}");
  rec.Num("scoreSet", 4711).Num("scoreAfter", G(gv::currentScore));
  // The closing and the cog are two records in one input, so the model has to report two cases.
  LvExpectModel(rec.With(world_, {"cogSpeed", "flashPer", "liftVisible", "liftY", "speed", "room", "debris"}) +
                    cog_rec.With(world_, {"angle", "imageAngle", "x", "y"}),
                2);
}

// ---- The lift level's end ------------------------------------------------------------

TEST_F(GameLevels, TheRisingLiftHandsOverToTheBossRoomWithTheScore) {
  Enter(room::roomLevelElevator, kLvSettingsFirstViewing);
  NoDrawing();
  // At full speed the lifts move in every step, which keeps the rise independent of any slower
  // speed left from before.
  SetG(gv::gameSpeed, 1);
  world_.Frames(5);
  Instance* up = LvById(100049);
  ASSERT_NE(up, nullptr);
  // Stages the end of the level directly: the player's lift is 100049 and the one before it
  // 100048. The closing sends the first up and the other down.
  Set(game_, iv::currentElevator, 100049);
  Set(game_, iv::lastElevator, 100048);
  Set(game_, iv::currentScore, 90210);
  Set(game_, iv::multiplyer, 3);
  // The lift drifts by itself until now. With its speed at 0 and its height noted in y0, the rise
  // starts from a state the model knows.
  Set(up, iv::velocityY, 0);
  const double y0 = B(up, bv::y);
  world_.Trace("y", LvBuiltin(100049, bv::y));
  world_.Trace("offscreen", LvVar(100049, iv::offscreen));
  world_.Trace("room", [this] { return world_.CurrentRoom(); });
  world_.Trace("fades", [] { return LvCount(obj::effectScreenFade); });
  // This is the same user event as in the first level, but in this room it sets off the lifts.
  Call(bf::event_user, game_, game_, {2});
  EXPECT_EQ(R(up, iv::goingUp), 1);
  EXPECT_EQ(R(LvById(100048), iv::goingDown), 1);
  world_.Frames(470);
  ASSERT_EQ(world_.CurrentRoom(), room::roomBoss);
  LvRecord rec("liftEnd", "liftEnd");
  rec.Num("y0", y0).Raw("rooms", "{\"elevator\": " + LvNumber(room::roomLevelElevator) + ", \"boss\": " +
                                     LvNumber(room::roomBoss) + "}");
  rec.Num("scoreSet", 90210).Num("scoreAfter", G(gv::currentScore));
  // The multiplier was set on the controller and is read back from the global variable, so the
  // pair shows the hand-over between the rooms just like the score.
  rec.Num("multSet", 3).Num("multAfter", G(gv::currentMultiplyer));
  LvExpectModel(rec.With(world_, {"y", "offscreen", "room", "fades"}), 1);
  // The globals alone would not be enough: the new controller must also have taken the score into
  // its own variable.
  EXPECT_EQ(R(LvFirst(obj::game), iv::currentScore), 90210) << "the boss room's controller continues the run";
}

// ---- The boss room's opening ----------------------------------------------------------

class GameLevelsBoss : public GameLevels, public ::testing::WithParamInterface<bool> {};

TEST_P(GameLevelsBoss, TheFightStartsOnTheModelsFrame) {
  const bool time_attack = GetParam();
  world_.WriteSaveFile("score.ini", kLvSettingsFirstViewing);
  ASSERT_TRUE(world_.Start({"-noaudio"})) << world_.Log();
  // Set before the room is entered, because the opening is chosen by it.
  SetG(gv::timeAttack, time_attack ? 1 : 0);
  ASSERT_TRUE(world_.GotoRoom(room::roomBoss));
  Instance* cam = LvFirst(obj::camera);
  ASSERT_NE(cam, nullptr);
  NoDrawing();
  ASSERT_NE(LvFirst(obj::objPhil), nullptr);
  LvRecord rec("boss", time_attack ? "bossTimeAttack" : "bossStory");
  // The camera's first values go into the record as numbers, since the traces only begin with the
  // first frame run after this.
  rec.Num("timeAttack", time_attack).Num("camPer0", R(cam, iv::camFactorPerStep)).Num("target0", R(cam, iv::camTarget));
  // The camera's target may be given as an object, so the model needs these two object numbers to
  // recognise what the camera looks at.
  rec.Num("objPhil", obj::objPhil).Num("objFocusPoint", obj::objFocusPoint);
  world_.Trace("camPer", LvObjVar(obj::camera, iv::camFactorPerStep));
  world_.Trace("camTarget", LvObjVar(obj::camera, iv::camTarget));
  world_.Trace("active", LvObjVar(obj::objPhil, iv::active));
  world_.Trace("visible", LvBuiltin(100059, bv::visible));
  world_.Trace("canMove", LvVar(100059, iv::canMove));
  world_.Trace("levelStarted", LvVar(100060, iv::levelStarted));
  world_.Trace("cutscene", LvVar(100060, iv::cutscene));
  world_.Trace("showHud", LvVar(100060, iv::showHud));
  // The existence of 100055 is traced as the character of the scene, so the model can check the
  // frame in which it leaves.
  world_.Trace("char", LvExists(100055));
  // The time attack reaches the fight sooner and needs fewer frames.
  world_.Frames(time_attack ? 470 : 530);
  LvExpectModel(rec.With(world_, {"camPer", "camTarget", "active", "visible", "canMove", "levelStarted", "cutscene",
                                  "showHud", "char"}),
                1);
}

// Runs the opening once with and once without the time attack, named after the mode.
INSTANTIATE_TEST_SUITE_P(Modes, GameLevelsBoss, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "TimeAttack" : "Story"); });

// ---- Effects ----------------------------------------------------------------------------

// Traces an effect instance's values under "<tag>.<name>", with "<tag>.exists".
void LvTraceEffect(GameWorld& world, const std::string& tag, double id,
                   const std::vector<std::pair<std::string, std::function<double()>>>& values) {
  // Existence is a series of its own, so the end of an effect is known even when no other value is
  // traced.
  world.Trace(tag + ".exists", LvExists(id));
  for (const auto& v : values) world.Trace(tag + "." + v.first, v.second);
}

// The record's trace under the model's names (the tag dropped).
std::string LvEffectRecord(const GameWorld& world, LvRecord rec, const std::string& tag,
                           const std::vector<std::string>& names) {
  // With looks the series up by their full names, so the tag is put in front of every name first
  // and taken out of the finished text below.
  std::string line = rec.With(world, [&] {
    std::vector<std::string> full;
    for (const auto& n : names) full.push_back(tag + "." + n);
    return full;
  }());
  for (const auto& n : names) {
    // The search includes both quotation marks. A name such as x thus cannot match the beginning
    // of xscale.
    const std::string from = "\"" + tag + "." + n + "\"";
    line.replace(line.find(from), from.size(), "\"" + n + "\"");
  }
  return line;
}

TEST_F(GameLevels, EffectsLiveAndFadeAsTheModelSays) {
  Enter(room::roomLevelStart, kLvSettingsFirstViewing);
  // Removes the opening's character, which would otherwise change the game speed while the effects
  // run.
  Script(tdl_Script_Destroy, game_, nullptr, {100040});
  world_.Frames(20);
  const double cx = B(game_, bv::view_xview, 0) + 512, cy = B(game_, bv::view_yview, 0) + 384;
  // Gives back the id and not the pointer, because many of these effects destroy themselves during
  // the run and are looked up again later.
  auto make = [&](int32_t object) { return static_cast<double>(B(world_.Create(object, cx, cy), bv::id)); };
  std::string records;
  std::vector<std::function<void()>> finish;

  const double circle = make(obj::effectCircleFlash);
  LvTraceEffect(world_, "circle", circle, {{"radius", LvVar(circle, iv::circleRadius)}, {"alpha", LvVar(circle, iv::circleAlpha)}});
  const double small = make(obj::effectCircleFlashSmall);
  EXPECT_EQ(B(LvById(small), bv::image_alpha), 0.75f);
  LvTraceEffect(world_, "small", small, {{"radius", LvVar(small, iv::circleRadius)}});
  const double flash = make(obj::effectScreenFlash);
  LvTraceEffect(world_, "flash", flash, {{"alpha", LvBuiltin(flash, bv::image_alpha)}});

  const double fade = make(obj::effectScreenFade);
  LvTraceEffect(world_, "fade", fade, {{"timer", LvVar(fade, iv::fadeTimer)}, {"alpha", LvVar(fade, iv::alpha)}});
  // A second fade made into the other kind: 60 steps long, black, and staying when its time is up.
  // Timer and maximum are set together, so that it starts at the beginning of its curve.
  const double black = make(obj::effectScreenFade);
  DotSet(black, iv::destroyOnEnd, 0);
  DotSet(black, iv::maxFadeTimer, 60);
  DotSet(black, iv::fadeTimer, 60);
  DotSetB(black, bv::image_blend, 0);
  LvTraceEffect(world_, "black", black, {{"timer", LvVar(black, iv::fadeTimer)}, {"alpha", LvVar(black, iv::alpha)}});
  const double fade_in = make(obj::effectScreenFadeIn);
  LvTraceEffect(world_, "fadeIn", fade_in,
                {{"timer", LvVar(fade_in, iv::fadeTimer)}, {"alpha", LvVar(fade_in, iv::alpha)}});

  const double boom = make(obj::effectExplode);
  Instance* boom_inst = LvById(boom);
  EXPECT_EQ(B(boom_inst, bv::image_xscale), 2);
  LvRecord boom_rec("explode", "explode");
  // Speed and frame count of the first animation are read from the fresh instance, before the
  // effect has had a chance to change its sprite.
  boom_rec.Num("speed1", B(boom_inst, bv::image_speed)).Num("frames1", B(boom_inst, bv::image_number));
  boom_rec.Num("sprite2", spr::sprExplode2).Num("frames2", 15);
  LvTraceEffect(world_, "boom", boom,
                {{"sprite", LvBuiltin(boom, bv::sprite_index)}, {"speed", LvBuiltin(boom, bv::image_speed)},
                 {"angle", LvBuiltin(boom, bv::image_angle)}, {"xscale", LvBuiltin(boom, bv::image_xscale)},
                 {"yscale", LvBuiltin(boom, bv::image_yscale)}});

  const double cloud = make(obj::objAnimationEffect);
  DotSetB(cloud, bv::sprite_index, spr::sprExplosionCloud);
  DotSetB(cloud, bv::image_speed, 0.25);
  LvRecord cloud_rec("anim", "anim");
  // The frame count is read after the sprite is set, since it depends on the sprite. At 0.25 per
  // step a lifetime of 72 steps moves the animation on by 18 frames.
  cloud_rec.Num("frames", DotB(cloud, bv::image_number)).Num("speed", 0.25).Text("kind", "anim").Num("lifetime", 72);
  // No values are listed, so only the existence is traced: the lifetime is all there is to check
  // here.
  LvTraceEffect(world_, "cloud", cloud, {});

  const double dust = make(obj::effectAnimationFade);
  DotSetB(dust, bv::sprite_index, spr::sprDodgeDust);
  LvRecord dust_rec("animFade", "animFade");
  dust_rec.Num("frames", DotB(dust, bv::image_number)).Num("speed", DotB(dust, bv::image_speed)).Text("kind", "animFade");
  LvTraceEffect(world_, "dust", dust, {});

  const double smoke = make(obj::effectSmoke);
  LvRecord smoke_rec("smoke", "smoke");
  // The smoke's delay, fade and drift are taken from this instance, so the model works out the
  // curve for the values it really has.
  smoke_rec.Num("fadeDelay", DotR(smoke, iv::fadeDelay)).Num("fadeAmount", DotR(smoke, iv::fadeAmount));
  smoke_rec.Num("hspeed", DotB(smoke, bv::hspeed));
  LvTraceEffect(world_, "smoke", smoke,
                {{"alpha", LvBuiltin(smoke, bv::image_alpha)}, {"hspeed", LvBuiltin(smoke, bv::hspeed)}});

  Instance* glow = world_.Create(obj::objPhilGlow, cx, cy);
  // Built-in variables such as this one are stored in single precision. 0.2 has no exact binary
  // form, so the comparison needs the float constant; the double 0.2 would not be equal.
  EXPECT_EQ(B(glow, bv::image_speed), 0.2f);
  EXPECT_EQ(B(glow, bv::image_alpha), 0.6f);
  EXPECT_EQ(B(world_.Create(obj::objPowerOrb, cx, cy), bv::image_speed), 0.4f);

  world_.Frames(40);
  // The screen flash is told to fade only now, after 40 frames, and its record passes the same 40
  // to the model.
  DotSet(flash, iv::fade, 1);
  // 260 frames in all, which is longer than the longest lifetime given below, 240, so every ending
  // falls within the traces.
  world_.Frames(220);

  records += LvEffectRecord(world_, LvRecord("circle", "circle"), "circle", {"exists", "radius", "alpha"});
  records += LvEffectRecord(world_, LvRecord("small", "small"), "small", {"exists", "radius"});
  records += LvEffectRecord(world_, LvRecord("screenFlash", "screenFlash").Num("fadeAfter", 40), "flash",
                            {"exists", "alpha"});
  records += LvEffectRecord(world_, LvRecord("fade", "fade").Text("kind", "fade").Num("max", 240).Num("destroyOnEnd", 1)
                                        .Num("lifetime", 240), "fade", {"exists", "timer", "alpha"});
  // A lifetime of 0 stands here for a fade that never ends itself: it has destroyOnEnd at 0 and
  // must exist to the last frame.
  records += LvEffectRecord(world_, LvRecord("fade", "blackStays").Text("kind", "fade").Num("max", 60)
                                        .Num("destroyOnEnd", 0).Num("lifetime", 0), "black", {"exists", "timer", "alpha"});
  records += LvEffectRecord(world_, LvRecord("fadeIn", "fadeIn").Text("kind", "fadeIn").Num("max", 120)
                                        .Num("destroyOnEnd", 1).Num("lifetime", 120), "fadeIn", {"exists", "timer", "alpha"});
  records += LvEffectRecord(world_, boom_rec, "boom", {"exists", "sprite", "speed", "angle", "xscale", "yscale"});
  records += LvEffectRecord(world_, cloud_rec, "cloud", {"exists"});
  records += LvEffectRecord(world_, dust_rec, "dust", {"exists"});
  records += LvEffectRecord(world_, smoke_rec, "smoke", {"exists", "alpha", "hspeed"});
  // Ten records: two circles, the flash, three fades, the explosion, two animations and the smoke.
  LvExpectModel(records, 10);
}

// Debris pieces fly on the game clock's ticks (half of the steps at half speed),
// the game-over bits on every step; both leave once outside the view.
TEST_F(GameLevels, DebrisFliesOnTicksAndLeavesOutsideTheView) {
  Enter(room::roomLevelStart, kLvSettingsFirstViewing);
  NoDrawing();
  Script(tdl_Script_Destroy, game_, nullptr, {100040});
  world_.Frames(20);
  Script(tdl_Script_ChangeGameSpeed, game_, nullptr, {0.5});
  const double cx = B(game_, bv::view_xview, 0) + 512, cy = B(game_, bv::view_yview, 0) + 384;
  // The view is traced along with the pieces, because they leave when outside it and the camera
  // may move while they fly.
  world_.Trace("viewX", [this] { return B(game_, bv::view_xview, 0); });
  world_.Trace("viewY", [this] { return B(game_, bv::view_yview, 0); });
  world_.Trace("viewW", [this] { return B(game_, bv::view_wview, 0); });
  world_.Trace("viewH", [this] { return B(game_, bv::view_hview, 0); });
  std::vector<std::pair<std::string, LvRecord>> pieces;
  // `gated` tells the two kinds apart: debris moves only on steps where the game clock ticks, the
  // game-over bit on every step.
  for (auto [object, gated] : {std::pair<int32_t, bool>{obj::objDebris, true}, {obj::objDeadBit, false}}) {
    Instance* piece = world_.Create(object, cx, cy);
    if (gated) {
      // The sprite has to be set before user event 0, which picks one of its pictures. The check
      // below shows that the last picture is never the one picked.
      DotSetB(B(piece, bv::id), bv::sprite_index, spr::sprFodderPieces);
      Call(bf::event_user, piece, piece, {0});
      EXPECT_LT(B(piece, bv::image_index), B(piece, bv::image_number) - 1);
    }
    const double id = B(piece, bv::id);
    const std::string tag = gated ? "debris" : "deadBit";
    LvRecord rec("debris", tag);
    // Start and speed differ from piece to piece, so they are noted before the first frame and the
    // model computes the flight from there.
    rec.Num("x", B(piece, bv::x)).Num("y", B(piece, bv::y)).Num("vx", R(piece, iv::velocityX));
    rec.Num("vy", R(piece, iv::velocityY)).Num("grav", R(piece, iv::grav)).Num("origGrav", R(piece, iv::origGrav));
    // The fractions of the clock are needed as well as the speed: at 0.5 they decide whether the
    // even or the odd steps tick.
    rec.Num("ticksDecimal", R(game_, iv::ticksDecimal)).Num("ticksOld", R(game_, iv::ticksOld)).Num("gameSpeed", 0.5);
    rec.Num("spriteWidth", B(piece, bv::sprite_width)).Num("spriteHeight", B(piece, bv::sprite_height));
    rec.Num("gated", gated);
    EXPECT_LE(R(piece, iv::velocityY), -4) << tag << " is thrown upwards";
    LvTraceEffect(world_, tag, id, {{"x", LvBuiltin(id, bv::x)}, {"y", LvBuiltin(id, bv::y)}});
    pieces.emplace_back(tag, rec);
  }
  world_.Frames(400);
  std::string records;
  for (auto& [tag, rec] : pieces) {
    std::string line = LvEffectRecord(world_, rec, tag, {"exists", "x", "y"});
    // A throwaway record, used only to get the four view series written out as text.
    const std::string view = LvRecord("x", "x").With(world_, {"viewX", "viewY", "viewW", "viewH"});
    // The view's series go into the piece's trace.
    const size_t at = view.find("\"trace\": {") + 10;
    // Both texts end in two braces and a newline. The view's series are cut out without these
    // three characters and inserted before those of the piece, so they become further members of
    // its trace object.
    line.insert(line.size() - 3, ", " + view.substr(at, view.size() - at - 3));
    records += line;
  }
  LvExpectModel(records, 2);
}

TEST_F(GameLevels, TheSlowDownHoldsThenRisesBackToFullSpeed) {
  Enter(room::roomLevelStart, kLvSettingsFirstViewing);
  NoDrawing();
  Script(tdl_Script_Destroy, game_, nullptr, {100040});
  world_.Frames(2);
  // Made before the trace is set up, so the first sample is the speed after the effect's first
  // step. The model is told the speed to return to, 1.
  world_.Create(obj::effectSlowdown, 0, 0);
  world_.Trace("speed", [] { return G(gv::gameSpeed); });
  world_.Frames(100);
  LvExpectModel(LvRecord("slowdown", "slowdown").Num("gameSpeed", 1).With(world_, {"speed"}), 1);
  EXPECT_EQ(LvCount(obj::effectSlowdown), 1) << "it stays, inert";
}

// ---- Pictures --------------------------------------------------------------------------

// The share of black pixels in the top and bottom halves of a saved screen, by Pillow.
std::string LvBlackHalves(const std::string& png) {
  // Looks at every eighth pixel in both directions and leaves out 40 pixels on either side of the
  // middle, where an edge may lie. The output is two shares with three decimals, such as "1.000
  // 0.125", so the first is at positions 0 to 4 and the second at 6 to 10. If the command fails,
  // the text says so.
  int status = -1;
  std::string out = testutil::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
      "w, h = im.size; px = im.load(); "
      "share = lambda y0, y1: sum(px[x, y] == (0, 0, 0) for x in range(0, w, 8) for y in range(y0, y1, 8)) "
      "/ len([0 for x in range(0, w, 8) for y in range(y0, y1, 8)]); "
      "print('%.3f %.3f' % (share(0, h // 2 - 40), share(h // 2 + 40, h)))\" " + png,
      &status);
  return status == 0 ? out : "failed: " + out;
}

TEST_F(GameLevels, TheExitArchBlackensAboveItAndTheBlackFadeCoversTheView) {
  world_.UseWindow();  // the saved screen is read back
  Enter(room::roomLevelStart, kLvSettingsFirstViewing);
  Script(tdl_Script_Destroy, game_, nullptr, {100040});
  world_.Frames(20);
  // The arch at the view's middle: black above it, its art and the room below.
  const double vx = B(game_, bv::view_xview, 0), vy = B(game_, bv::view_yview, 0);
  Instance* arch = world_.Create(obj::objArcExit, vx + 512, vy + 384);
  world_.Frames(1);
  // The arch has run a step by now. Its place and visibility are set again, so that the picture
  // saved after the next frame shows it at a known height.
  SetB(arch, bv::y, vy + 384);
  SetB(arch, bv::visible, 1);
  world_.Frames(1);
  Call(bf::screen_save, game_, nullptr, {"arch.png"});
  EXPECT_EQ(LvBlackHalves(world_.SaveFile("arch.png")).substr(0, 5), "1.000") << "black above the arch";
  EXPECT_NE(LvBlackHalves(world_.SaveFile("arch.png")).substr(6, 5), "1.000") << "not black below it";

  // The arch must go before the second picture, or its black area could pass for the fade's.
  Script(tdl_Script_Destroy, game_, nullptr, {obj::objArcExit});
  Instance* fade = world_.Create(obj::effectScreenFade, 0, 0);
  DotSet(B(fade, bv::id), iv::destroyOnEnd, 0);
  // A short fade of 5 steps, so the 8 frames below run past its end and the picture shows what
  // remains afterwards.
  DotSet(B(fade, bv::id), iv::maxFadeTimer, 5);
  DotSet(B(fade, bv::id), iv::fadeTimer, 5);
  DotSetB(B(fade, bv::id), bv::image_blend, 0);
  DotSetB(B(fade, bv::id), bv::depth, -9999999);  // over the scenery in front of depth 0
  world_.Frames(8);
  Call(bf::screen_save, game_, nullptr, {"black.png"});
  EXPECT_EQ(LvBlackHalves(world_.SaveFile("black.png")), "1.000 1.000\n") << "the fade stays, fully black";
}

// ---- The lift level's scenery ------------------------------------------------------------

TEST_F(GameLevels, LiftsDriftWithinTheirLimitsAndCarryTheirSpots) {
  Enter(room::roomLevelElevator, kLvSettingsFirstViewing);
  NoDrawing();
  SetG(gv::gameSpeed, 1);
  // The run is longer than 500 ticks, so it includes the first choice of a new target as well as
  // the drift before it.
  for (int32_t f = 0; f < 560; ++f) {
    world_.Frames(1);
    for (double id : {100048, 100049}) {
      Instance* lift = LvById(id);
      ASSERT_NE(lift, nullptr);
      const double y = B(lift, bv::y), x = B(lift, bv::x);
      EXPECT_LE(std::fabs(R(lift, iv::velocityY)), 1.5 + 1e-9) << "frame " << f;
      // The spot's y is stored in single precision, so the expected value is rounded the same way
      // before the exact comparison.
      EXPECT_EQ(DotB(R(lift, iv::dodgeSpot), bv::y), static_cast<float>(y - 96)) << "frame " << f;
      Instance* cog = LvById(R(lift, iv::cog));
      EXPECT_EQ(B(cog, bv::x), x - 41);
      // The lift has already moved in this frame, so y - velocityY is its height before the move.
      // The cog hangs 124 above that, within 3 pixels.
      EXPECT_LE(std::fabs(B(cog, bv::y) - (y - R(lift, iv::velocityY) - 124)), 3.01) << "placed before the move";
      if (f >= 3) {  // jittered on every third tick
        // The chain is a background layer and no instance; the lift's backgroundChain says which
        // one. Its x stays within about 3 pixels of x - 10.
        const double chain = B(game_, bv::background_x, Int(R(lift, iv::backgroundChain)));
        EXPECT_GT(chain, x - 13 - 1e-3) << "frame " << f;
        EXPECT_LE(chain, x - 7 + 1e-3) << "frame " << f;
      }
      if (f == 490) {
        // The loop counts from 0, so at f = 490 there have been 491 ticks and 9 of the 500 are
        // left.
        EXPECT_EQ(R(lift, iv::targetYCooldown), 500 - 491) << "the first new target comes after 500 ticks";
      }
      if (f == 510) {
        // Once the first target has been chosen, the waits are much shorter, at most 60 ticks.
        EXPECT_LE(R(lift, iv::targetYCooldown), 60);
      }
    }
  }
  // Frozen: no ticks, nothing moves; the pillars fade out where they are.
  Script(tdl_Script_ChangeGameSpeed, game_, nullptr, {0});
  world_.Frames(2);
  Instance* pillar = world_.Create(obj::objFrontPillar, 0, B(game_, bv::view_yview, 0));
  // The values are noted after the speed has been 0 for two frames, so any later difference would
  // be a movement without ticks.
  const double lift_y = B(LvById(100048), bv::y), pillar_y = B(pillar, bv::y);
  const double cog_angle = DotB(R(LvById(100048), iv::cog), bv::image_angle);
  world_.Frames(12);
  EXPECT_EQ(B(LvById(100048), bv::y), lift_y);
  EXPECT_EQ(DotB(R(LvById(100048), iv::cog), bv::image_angle), cog_angle);
  EXPECT_EQ(B(pillar, bv::y), pillar_y);
  // Ten steps of 0.1 are enough to reach 0, and 12 have run. Fading goes by steps and not by
  // ticks, so it works while the game stands still.
  EXPECT_LE(B(pillar, bv::image_alpha), 1 - 10 * 0.1 + 1e-6) << "0.1 less alpha per step";
  EXPECT_NE(LvById(B(pillar, bv::id)), nullptr) << "it stays, invisible";
}

TEST_F(GameLevels, ForegroundPiecesSpanTheViewAndFallWithTheGameSpeed) {
  Enter(room::roomLevelElevator, kLvSettingsFirstViewing);
  NoDrawing();
  SetG(gv::gameSpeed, 1);
  world_.Frames(1);
  // A view wider than the art: 1600 at a scale of 1.25 means pieces 1280 wide. The pieces are made
  // far above the view and removed at once, since only their scale matters.
  SetB(game_, bv::view_wview, 1600, 0);
  for (int32_t object : {obj::objFrontPillar, obj::objArcEnter, obj::objArcExit}) {
    Instance* wide = world_.Create(object, 0, -5000);
    EXPECT_EQ(B(wide, bv::image_xscale), 1.25) << object;
    EXPECT_EQ(B(wide, bv::image_yscale), 1.25) << object;
    Script(tdl_Script_Destroy, game_, nullptr, {B(wide, bv::id)});
  }
  // Back to the usual width, where 1024 / 1280 would give 0.8; the check further down shows that
  // the scale does not go below 1.
  SetB(game_, bv::view_wview, 1024, 0);
  // Pieces the room has made itself are cleared away, so that the two made below fall alone.
  Script(tdl_Script_Destroy, game_, nullptr, {obj::objFrontPillar});
  Script(tdl_Script_Destroy, game_, nullptr, {obj::objArcEnter});
  Set(game_, iv::cutscene, 1);  // no new pillars meanwhile
  world_.Frames(30);            // the camera settles
  const double vy = B(game_, bv::view_yview, 0);
  Instance* pillar = world_.Create(obj::objFrontPillar, 0, vy);
  Instance* arch = world_.Create(obj::objArcEnter, 0, vy);
  EXPECT_EQ(B(pillar, bv::image_xscale), 1) << "no wider than the art: scale 1";
  const double pillar_id = B(pillar, bv::id), arch_id = B(arch, bv::id);
  int32_t pillar_gone = 0, arch_gone = 0;
  for (int32_t f = 1; f <= 20; ++f) {
    world_.Frames(1);
    // Read again in every frame, because the view may still move while the pieces fall.
    const double bottom = B(game_, bv::view_yview, 0) + B(game_, bv::view_hview, 0);
    if (Instance* p = LvById(pillar_id)) {
      EXPECT_EQ(B(p, bv::y), vy + 75 * f);
      EXPECT_EQ(B(p, bv::x), B(game_, bv::view_xview, 0) + 512) << "it follows the view's centre";
    } else if (!pillar_gone) {
      pillar_gone = f;
      // Together with the next line this fixes the frame of the end: the pillar is past the limit
      // now and was not one step earlier. In a still view 768 high the limit is 832 below the top,
      // so it goes in step 12, at 900, after 825 in step 11.
      EXPECT_GT(vy + 75 * f, bottom + 64);
      EXPECT_LE(vy + 75 * (f - 1), bottom + 64);
    }
    if (Instance* a = LvById(arch_id)) {
      EXPECT_EQ(B(a, bv::y), vy + 64 * f);
    } else if (!arch_gone) {
      arch_gone = f;
      // The arch has no margin below the view. In a still view 768 high, step 12 puts it exactly
      // on the edge, where it stays, and it goes in step 13 at 832.
      EXPECT_GT(vy + 64 * f, bottom);
      EXPECT_LE(vy + 64 * (f - 1), bottom);
    }
  }
  EXPECT_NE(pillar_gone, 0);
  EXPECT_NE(arch_gone, 0);

  // The parallax base keeps (1 - factor) of the view's offset; factors 1 never move.
  Instance* still = world_.Create(obj::objParallax, 300, 200);
  Instance* para = world_.Create(obj::objParallax, 300, 200);
  // With a factor of 0.5 a view at x 400 would put the piece at 300 + 400 - 200 = 500. The other
  // piece keeps its factors of 1, so its offset is always 0.
  Set(para, iv::paraX, 0.5);
  Set(para, iv::paraY, 0.25);
  world_.Frames(1);
  const double vx = B(game_, bv::view_xview, 0), vy2 = B(game_, bv::view_yview, 0);
  EXPECT_EQ(B(still, bv::x), 300);
  EXPECT_EQ(B(still, bv::y), 200);
  // Made after the frame, so its start position and factors are seen as the create event left
  // them.
  Instance* lights = world_.Create(obj::objParaCastleLights, 10, 20);
  EXPECT_EQ(R(lights, iv::paraX), 1) << "the child takes its parent's events";
  EXPECT_EQ(R(lights, iv::origY), 20);
  EXPECT_EQ(B(para, bv::x), static_cast<float>(300 + (vx - vx * 0.5)));
  EXPECT_EQ(B(para, bv::y), static_cast<float>(200 + (vy2 - vy2 * 0.25)));
}

// ---- The other pieces ------------------------------------------------------------------

TEST_F(GameLevels, HeartBlockBodyAndWindowPiecesEndInPlace) {
  Enter(room::roomLevelStart, kLvSettingsFirstViewing);
  NoDrawing();
  Script(tdl_Script_Destroy, game_, nullptr, {100040});
  world_.Frames(5);
  const double cx = B(game_, bv::view_xview, 0) + 512, cy = B(game_, bv::view_yview, 0) + 384;
  Instance* heart = world_.Create(obj::objHeartPiece, cx, cy);
  EXPECT_EQ(B(heart, bv::image_speed), 0);
  EXPECT_GT(B(heart, bv::vspeed), -6.0001);
  EXPECT_LE(B(heart, bv::vspeed), -4);
  EXPECT_GE(B(heart, bv::gravity), 0.2f);
  const double heart_id = B(heart, bv::id);
  Instance* block = world_.Create(obj::objBlockDebris, cx, cy);
  // The alarm is drawn at random, so it is noted here: the test waits exactly this long for the
  // change into the spark.
  const double block_id = B(block, bv::id), block_alarm = B(block, bv::alarm, 0);
  EXPECT_GE(block_alarm, 15);
  EXPECT_LE(block_alarm, 60);
  EXPECT_LE(R(block, iv::velocityY), -4);
  EXPECT_GT(R(block, iv::velocityY), -10);
  std::vector<double> bodies;
  // The spin is random and may be 0, so several pieces are made and each is held to the same
  // range.
  for (int32_t k = 0; k < 6; ++k) {
    Instance* body = world_.Create(obj::objDeathDebris, cx, cy);
    EXPECT_EQ(B(body, bv::vspeed), -4);
    const double spin = R(body, iv::rotateSpeed);
    EXPECT_TRUE(spin == 0 || (spin <= -0.2 && spin > -0.5)) << "turns one way or not at all: " << spin;
    bodies.push_back(B(body, bv::id));
  }
  // The block piece turns into a spark at its alarm and stands still.
  world_.Frames(Int(block_alarm));
  Instance* spark = LvById(block_id);
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(B(spark, bv::sprite_index), spr::sprBlockPieceEffect);
  const double sx = B(spark, bv::x), sy = B(spark, bv::y);
  world_.Frames(3);
  // The spark's animation may already be over after three frames, in which case there is no
  // position left to compare.
  if (LvById(block_id)) {
    EXPECT_EQ(B(LvById(block_id), bv::x), sx);
    EXPECT_EQ(B(LvById(block_id), bv::y), sy);
  }
  world_.Frames(80);
  EXPECT_EQ(LvById(block_id), nullptr) << "gone at the spark's animation end";
  EXPECT_EQ(LvById(heart_id), nullptr) << "gone once outside the view";
  for (double id : bodies) {
    ASSERT_NE(LvById(id), nullptr) << "body pieces never leave by themselves";
    // They started at -4 and have been slowed down, but not to a stop.
    EXPECT_NEAR(B(LvById(id), bv::vspeed), -0.1, 1e-5) << "they drift up at 0.1";
  }
  // They follow the player's second death animation and go at its frame 5.
  Instance* p1 = LvById(100045);
  SetB(p1, bv::sprite_index, spr::sprP1DeathPart2);
  // With the animation speed at 0 the player's picture stays where the test puts it, so the pieces
  // can be checked at a chosen frame.
  SetB(p1, bv::image_speed, 0);
  SetB(p1, bv::image_index, 2);
  world_.Frames(1);
  // The alpha falls with the player's frame out of 5: at frame 2 it is 1 - 2 / 5 = 0.6, and at
  // frame 5 it would be 0, where the pieces are destroyed.
  EXPECT_NEAR(B(LvById(bodies[0]), bv::image_alpha), 1 - 2.0 / 5, 1e-6);
  SetB(p1, bv::image_index, 5);
  world_.Frames(1);
  for (double id : bodies) EXPECT_EQ(LvById(id), nullptr);

  // Window debris bounces on the floor line, comes to rest and fades.
  std::vector<double> ids;
  // Ten pieces at different places, because speed and alarm are random and each piece has to keep
  // within the ranges.
  for (int32_t k = 0; k < 10; ++k) {
    Instance* bit = world_.Create(obj::objWindowDebris, 600 + 10 * k, 1000);
    EXPECT_GE(R(bit, iv::velocityX), 6);
    EXPECT_LT(R(bit, iv::velocityX), 10);
    EXPECT_GE(B(bit, bv::alarm, 0), 240);
    EXPECT_LT(B(bit, bv::alarm, 0), 360);
    EXPECT_EQ(B(bit, bv::image_xscale), B(bit, bv::image_yscale));
    ids.push_back(B(bit, bv::id));
  }
  world_.Frames(200);
  for (double id : ids) {
    if (Instance* bit = LvById(id)) {
      EXPECT_LE(B(bit, bv::y), 1134 + 12) << "kept above the floor line by its bounces";
      // Even the fastest start, just under 10, is below 6 after two bounces: 10 * 0.75 * 0.75 =
      // 5.625.
      EXPECT_LT(R(bit, iv::velocityX), 6) << "each bounce takes a quarter of the sideways speed";
    }
  }
  // Together with the 200 frames above this makes 460: the latest alarm, at 360, and the 100 steps
  // of fading after it.
  world_.Frames(360 + 100 - 200);
  for (double id : ids) EXPECT_EQ(LvById(id), nullptr) << "faded out at the latest 100 steps after its alarm";
}

}  // namespace

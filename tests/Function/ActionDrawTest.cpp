// The action library's score, lives and health with their events, captions,
// value texts (whole, never cut), the highscore square, the draw state, the
// particle slots (range-checked), sounds without a sound and CD audio.
#include <cmath>
#include <string>
#include <vector>

#include "ActionWorld.h"
#include "Font/Font.h"
#include "Function/Function_Highscore.h"
#include "Graphics/Draw.h"
#include "Particle/Particle.h"
#include "Room/RoomLive.h"
#include "Run/RunValues.h"

namespace {

using actiontest::ActionWorld;
using actiontest::Says;

// Fixture for the score, drawing, particle and sound actions. Each test calls an action by its
// registered name through Call, then reads the effect back from the run values, the draw state,
// the particle tables or the returned report. The order of calls within a test matters, because
// most steps start from what the step before left behind: relative mode stays on until it is
// switched off, and handled events stay in the shared trace until Ran empties it.
class ActionDraw : public ActionWorld {
 protected:
  // The particle tests leave systems, types and emitters behind, so these are dropped here, before
  // the base fixture does its own cleanup.
  void TearDown() override {
    Particle_ResetAll();
    ActionWorld::TearDown();
  }
  // Uses the action itself, so the mode set here is the one that later Call lines read. It holds
  // until the next SetRelative.
  void SetRelative(bool on) { Call("action_set_relative", nullptr, {R(on ? 1 : 0)}); }
  // How many no-more-lives (h2) and no-more-health (h3) events ran since the last call.
  int Ran(const char* handler) {
    int n = 0;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // space in "h2 " keeps a longer handler number such as h20 from being counted.
    for (const std::string& line : eventtest::Trace()) n += line.rfind(handler, 0) == 0 ? 1 : 0;
    // Clearing makes the next count start from here. Lines of other handlers go too, so asking for
    // h2 also loses any h3 lines logged up to now.
    eventtest::Trace().clear();
    return n;
  }
};

// The no-more-lives event needs a step from above 0 down to 0: 3 to 0 and 1 to 0 run it, while -1
// to 5 and 0 to 0 do not. Two instances have the handler, so one such step counts 2.
TEST_F(ActionDraw, LivesRunOutOnce) {
  Make(1, 0, 0);
  Make(1, 50, 0);
  Make(0, 100, 0);  // answers no other event
  // Drops whatever was logged while the instances were made, so that the first count covers only
  // the life actions.
  eventtest::Trace().clear();
  EXPECT_EQ(Run_Values().lives, -1) << "the start value";
  Call("action_set_life", nullptr, {R(5)});
  EXPECT_EQ(Ran("h2 "), 0) << "from -1 no event runs";
  Call("action_set_life", nullptr, {R(3)});
  Call("action_set_life", nullptr, {R(0)});
  EXPECT_EQ(Ran("h2 "), 2) << "once for every instance that has the event";
  Call("action_set_life", nullptr, {R(0)});
  EXPECT_EQ(Ran("h2 "), 0) << "not again from 0";
  // Lifts lives above 0 again, so the relative -1 that follows can reach 0 a second time. Relative
  // mode then stays on for the rest of the test.
  Call("action_set_life", nullptr, {R(1)});
  SetRelative(true);
  Call("action_set_life", nullptr, {R(-1)});
  EXPECT_EQ(Run_Values().lives, 0);
  EXPECT_EQ(Ran("h2 "), 2);
  // The argument is rounded before it is added, with halves going to the even number: 2.5 becomes
  // 2, and 0 + 2 leaves 2 lives, not 3.
  Call("action_set_life", nullptr, {R(2.5)});
  EXPECT_EQ(Run_Values().lives, 2) << "the rounded value is added";
  Run_Values().lives = INT32_MAX;
  // Still relative, so this computes 2147483647 + 1, which has to come out as -2147483648.
  Call("action_set_life", nullptr, {R(1)});
  EXPECT_EQ(Run_Values().lives, INT32_MIN) << "32-bit lives wrap without undefined behaviour";
}

// Health is not rounded, so 0.5 counts as above zero and setting it to 0 runs the event, while 0
// to 0 runs nothing. Writing the run value directly fixes the starting point without going through
// the action.
TEST_F(ActionDraw, HealthRunsOutFromAboveZero) {
  Make(1, 0, 0);
  eventtest::Trace().clear();
  Run_Values().health = 0;
  Call("action_set_health", nullptr, {R(0)});
  EXPECT_EQ(Ran("h3 "), 0);
  Run_Values().health = 0.5;
  Call("action_set_health", nullptr, {R(0)});
  EXPECT_EQ(Ran("h3 "), 1);
  Run_Values().health = 10;
  SetRelative(true);
  Call("action_set_health", nullptr, {R(-2.25)});
  EXPECT_DOUBLE_EQ(Run_Values().health, 7.75) << "a real, added in double precision";
  Call("action_set_health", nullptr, {R(-7.75)});
  // Covers both relative steps since the last Ran: 10 to 7.75 adds nothing, and 7.75 to exactly 0
  // adds one.
  EXPECT_EQ(Ran("h3 "), 1);
}

// With operator 0 the current value must equal the argument, with 1 it must be below it and with 2
// above it; 9 answers like 0. The argument is compared unrounded and without tolerance: a score of
// 10 does not equal 10.5, and 50.5 health does not equal 50.50001.
TEST_F(ActionDraw, ScoreLivesHealthTests) {
  Run_Values().score = 10;
  Run_Values().lives = 3;
  Run_Values().health = 50.5;
  struct Case {
    const char* action;
    double value, op, answer;
  } cases[] = {
      {"action_if_score", 10, 0, 1}, {"action_if_score", 10, 2, 0}, {"action_if_score", 11, 1, 1},
      {"action_if_score", 9, 2, 1},  {"action_if_score", 10.5, 0, 0}, {"action_if_score", 10, 9, 1},
      {"action_if_life", 3, 0, 1},   {"action_if_life", 4, 1, 1},    {"action_if_life", 3, 2, 0},
      {"action_if_health", 50.5, 0, 1}, {"action_if_health", 50.50001, 0, 0}, {"action_if_health", 50, 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(c.action, nullptr, {R(c.value), R(c.op)}).real, c.answer) << c.action << " " << c.value << " " << c.op;
  Call("action_set_score", nullptr, {R(7.5)});
  EXPECT_EQ(Run_Values().score, 8) << "halves to even";
  SetRelative(true);
  Call("action_set_score", nullptr, {R(2)});
  EXPECT_EQ(Run_Values().score, 10);
}

// The arguments form three pairs of flag and text, for score, lives and health. A flag is rounded
// and shows its value only if the result is 1, so 0.6 shows the lives while 2 hides the health.
TEST_F(ActionDraw, CaptionsComeFromTheArguments) {
  Call("action_set_caption", nullptr, {R(1), S("Pts: "), R(0.6), S("Men: "), R(2), R(5)});
  const RunValues& run = Run_Values();
  EXPECT_TRUE(run.captions_changed);
  EXPECT_TRUE(run.show_score);
  EXPECT_EQ(run.caption_score, "Pts: ");
  EXPECT_TRUE(run.show_lives) << "0.6 rounds to 1";
  EXPECT_EQ(run.caption_lives, "Men: ");
  EXPECT_FALSE(run.show_health) << "only 1 shows";
  EXPECT_FALSE(run.caption_health.has_value()) << "a real holds no text: none, not an empty text";
}

// Whole numbers within 32 bits print plainly. Other reals get two decimals and are padded on the
// left to ten characters, so 2.5 becomes six spaces and "2.50". -0.125 lies exactly halfway and
// goes to the even digit, -0.12. 4294967296 is whole but too large for 32 bits, so it takes the
// decimal form, and its 13 characters need no padding.
TEST_F(ActionDraw, VariableTextsAreWholeAndUncut) {
  const std::string long_text(5000, 'w');
  struct Case {
    const char* name;
    GameValue value;
    std::string text;
  } cases[] = {
      {"a half", R(2.5), "      2.50"},
      {"whole", R(3), "3"},
      {"negative whole", R(-42), "-42"},
      {"negative fraction", R(-0.125), "     -0.12"},
      {"past 32 bits", R(4294967296.0), "4294967296.00"},
      {"a string", S("score"), "score"},
      {"a long string, never cut", S(long_text), long_text},
  };
  for (Case& c : cases) {
    EXPECT_EQ(Action_VariableText(c.value), c.text) << c.name;
    // The text came back as a string of its own, so the value can be released once it has been
    // compared. Freeing it through the row is why the loop variable is not const.
    Value_Free(&c.value);
  }
  // A huge real has 301 digits before the point: nothing is cut or overrun.
  const std::string huge = Action_VariableText(Value_Real(1e300));
  // 301 digits, the point and two decimals make 304 characters. The digits are not a 1 followed by
  // zeros because 1e300 has no exact double; the text shows the nearest one in full.
  EXPECT_EQ(huge.size(), 304u);
  EXPECT_EQ(huge.substr(0, 20), "10000000000000000525");
  EXPECT_EQ(huge.substr(301), ".00");
  // Three letters in a field of ten leave seven spaces in front, so "nan" is found at position 7.
  EXPECT_EQ(Action_VariableText(Value_Real(std::nan(""))).find("nan"), 7u) << "padded to ten";
}

// A missing sprite or background gives an error that is reported but not fatal, for a number past
// the end as well as for a negative one.
TEST_F(ActionDraw, DrawingErrorsAndLongTexts) {
  struct Case {
    const char* action;
    std::vector<double> args;
    const char* message;
  } cases[] = {
      {"action_draw_sprite", {99, 0, 0, 0}, "Trying to draw a non-existing sprite."},
      {"action_draw_sprite", {-1, 0, 0, 0}, "Trying to draw a non-existing sprite."},
      {"action_draw_background", {99, 0, 0, 1}, "Trying to draw a non-existing background."},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    const auto r = Call(c.action, nullptr, args);
    EXPECT_TRUE(Says(r, c.message)) << c.action << r.report;
    EXPECT_FALSE(r.fatal);
  }
  // Life images of a missing sprite draw nothing and say nothing.
  Run_Values().lives = 3;
  EXPECT_FALSE(Call("action_draw_life_images", nullptr, {R(0), R(0), R(99)}).error);
  // Texts far beyond any fixed buffer go to the text drawer whole.
  const std::string caption(3000, 'c');
  // The lowest 32-bit number is also the longest, 11 characters with its sign, so the score text
  // comes to 3011 characters with the caption.
  Run_Values().score = INT32_MIN;
  for (const char* action : {"action_draw_score", "action_draw_life"})
    EXPECT_FALSE(Call(action, nullptr, {R(0), R(0), S(caption)}).error) << action;
  // As text this is a minus sign, 309 digits and ".00", 313 characters in all.
  EXPECT_FALSE(Call("action_draw_variable", nullptr, {R(-1e308), R(0), R(0)}).error);
  EXPECT_FALSE(Call("action_draw_variable", nullptr, {S(std::string(4000, 'v')), R(0), R(0)}).error);
}

struct Drawn {
  double x, y;
  std::string text;
};
// The drawing hook below captures nothing, so it needs a list it can reach from anywhere. The list
// outlives the test and has to be cleared before use.
std::vector<Drawn>& DrawnTexts() {
  static std::vector<Drawn> drawn;
  return drawn;
}

// The expected square reaches 100 to each side of the room's centre. With the centre at 320, 240
// it starts at 220, 140, and its right edge is at 420.
TEST_F(ActionDraw, HighscoreSquareIsCentredOnTheRoom) {
  Highscore_SetText({[](double x, double y, const std::string& text) { DrawnTexts().push_back({x, y, text}); },
                     [](const std::string&) { return 0.0; }});
  DrawnTexts().clear();
  // An odd width, so that the halving is seen to drop the fraction: 320, not 320.5.
  Room_Current()->width = 641;
  Room_Current()->height = 480;
  std::vector<GameValue> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(R(1000 + i));
  Call("action_highscore_show", nullptr, eleven);
  // The lines below index up to 18, so a shorter list has to end the test here.
  ASSERT_EQ(DrawnTexts().size(), 20u) << "a name and a value for each of the ten rows";
  EXPECT_EQ(DrawnTexts()[0].x, 220) << "641 / 2 taken down to 320";
  EXPECT_EQ(DrawnTexts()[0].y, 140);
  EXPECT_EQ(DrawnTexts()[1].x, 420) << "the value at the right edge";
  EXPECT_EQ(DrawnTexts()[2].y, 160) << "rows 20 apart";
  // Entry 18 is the name in the tenth row: 140 + 9 * 20 = 320.
  EXPECT_EQ(DrawnTexts()[18].y, 320);
  // Takes the recorder out again, so that later highscore drawing does not write into the list.
  Highscore_SetText({});
}

TEST_F(ActionDraw, ColourAndFont) {
  Call("action_color", nullptr, {R(255)});
  // The mask keeps the three colour bytes and leaves the top byte out of the comparison.
  EXPECT_EQ(Graphics_GetColour() & 0xFFFFFFu, 255u);
  Call("action_colour", nullptr, {R(0xFF00FF)});
  EXPECT_EQ(Graphics_GetColour() & 0xFFFFFFu, 0xFF00FFu);
  Call("action_font", nullptr, {R(-1), R(2)});
  EXPECT_EQ(Text_GetFont(), -1);
  EXPECT_EQ(Text_GetHAlign(), 2);
}

// ---- Particles ---------------------------------------------------------------------------

TEST_F(ActionDraw, ParticleSlotsBeforeAndAfterTheSystem) {
  // Before any system action the slots hold 0: a burst goes to emitter 0 of the new system.
  EXPECT_EQ(Action_ParticleSystem(), -1);
  EXPECT_EQ(Action_EmitterSlot(0), 0);
  EXPECT_FALSE(Call("action_partemit_burst", nullptr, {R(0), R(0), R(5)}).error);
  const int32_t first = Action_ParticleSystem();
  ASSERT_GE(first, 0) << "the burst made the system";

  // Creating again keeps the system but applies the new depth and sets all sixteen type and
  // emitter slots to -1. Slot 0, which could burst a moment ago, is therefore refused below.
  Call("action_partsyst_create", nullptr, {R(25)});
  const int32_t system = Action_ParticleSystem();
  EXPECT_EQ(system, first) << "the existing system is kept";
  // An assertion, because the pointer is dereferenced in the next line.
  ASSERT_NE(ParticleSystem_Data(system), nullptr);
  EXPECT_EQ(ParticleSystem_Data(system)->depth, 25);
  for (int32_t slot = 0; slot < 16; ++slot) {
    EXPECT_EQ(Action_ParticleTypeSlot(slot), -1) << slot;
    EXPECT_EQ(Action_EmitterSlot(slot), -1) << slot;
  }
  auto r = Call("action_partemit_burst", nullptr, {R(0), R(0), R(5)});
  EXPECT_TRUE(Says(r, "The particle emitter must first be created.")) << r.report;
  EXPECT_FALSE(r.fatal);

  // Fills slot 3: shape 1 and sizes from 0.5 to 2 that change by 0.1. The slot then holds the id
  // of the new type, and the actions below name the slot, not the id.
  Call("action_parttype_create", nullptr, {R(3), R(1), R(-1), R(0.5), R(2), R(0.1)});
  const int32_t type = Action_ParticleTypeSlot(3);
  ASSERT_GE(type, 0);
  // Points into the type table, so the actions below show through it without a new lookup. It
  // holds only until another type is created; the id stays good.
  const ParticleType* t = ParticleType_Data(type);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->shape, 1);
  EXPECT_FLOAT_EQ(t->size_min, 0.5);
  EXPECT_FLOAT_EQ(t->size_max, 2);
  EXPECT_FLOAT_EQ(t->size_incr, 0.1f);
  Call("action_parttype_life", nullptr, {R(3), R(10), R(20)});
  EXPECT_EQ(t->life_min, 10);
  EXPECT_EQ(t->life_max, 20);
  // Speed 1 to 2, direction 30 to 60 and friction 0.25, which is stored with its sign turned as a
  // speed change of -0.25.
  Call("action_parttype_speed", nullptr, {R(3), R(1), R(2), R(30), R(60), R(0.25)});
  EXPECT_FLOAT_EQ(t->speed_incr, -0.25) << "friction slows";
  EXPECT_FLOAT_EQ(t->dir_min, 30);
  EXPECT_FLOAT_EQ(t->dir_max, 60);
  Call("action_parttype_gravity", nullptr, {R(3), R(0.5), R(90)});
  EXPECT_FLOAT_EQ(t->grav_amount, 0.5);
  EXPECT_FLOAT_EQ(t->grav_dir, 90);
  Call("action_parttype_colour", nullptr, {R(3), R(0), R(255), R(65280), R(1), R(0.5)});
  EXPECT_EQ(t->colour_mode, 5) << "kind 0 mixes";
  EXPECT_FLOAT_EQ(t->alpha[0], 1);
  Call("action_parttype_color", nullptr, {R(3), R(1), R(255), R(65280), R(1), R(0.5)});
  EXPECT_EQ(t->colour_mode, 1);
  Call("action_parttype_create", nullptr, {R(4), R(0), R(-1), R(1), R(1), R(0)});
  // Slot numbers go in and type ids are stored: slot 4 supplies two particles for each step and
  // seven at death.
  Call("action_parttype_secondary", nullptr, {R(3), R(4), R(2), R(4), R(7)});
  t = ParticleType_Data(type);  // the table grew with type slot 4
  EXPECT_EQ(t->step_type, Action_ParticleTypeSlot(4));
  EXPECT_EQ(t->step_number, 2);
  EXPECT_EQ(t->death_number, 7);

  Call("action_partemit_create", nullptr, {R(2), R(0), R(0), R(10), R(0), R(10)});
  const int32_t emitter = Action_EmitterSlot(2);
  ASSERT_GE(emitter, 0);
  EXPECT_TRUE(Emitter_Exists(system, emitter));
  // Removes the particles but not the emitter, so the count starts from 0 and the burst from slot
  // 2 still works.
  Call("action_partsyst_clear", nullptr, {});
  Call("action_partemit_burst", nullptr, {R(2), R(3), R(10)});
  EXPECT_EQ(Particles_Count(system), 10);
  Call("action_partsyst_clear", nullptr, {});
  EXPECT_EQ(Particles_Count(system), 0);

  // A destroyed emitter's slot keeps its id; creating again makes no new emitter.
  const size_t emitters = ParticleSystem_Data(system)->emitters.size();
  Call("action_partemit_destroy", nullptr, {R(2)});
  EXPECT_FALSE(Emitter_Exists(system, emitter));
  EXPECT_EQ(Action_EmitterSlot(2), emitter);
  Call("action_partemit_create", nullptr, {R(2), R(0), R(0), R(10), R(0), R(10)});
  EXPECT_EQ(Action_EmitterSlot(2), emitter);
  EXPECT_EQ(ParticleSystem_Data(system)->emitters.size(), emitters);

  // Types belong to no system, so their slots survive while the system number goes back to -1.
  Call("action_partsyst_destroy", nullptr, {});
  EXPECT_EQ(Action_ParticleSystem(), -1);
  EXPECT_FALSE(ParticleSystem_Exists(system));
  EXPECT_EQ(Action_ParticleTypeSlot(3), type) << "the type slots keep their values";
  EXPECT_FALSE(Call("action_partsyst_clear", nullptr, {}).error) << "nothing to clear";
}

// Every slot argument is checked, not just the first: action_parttype_secondary is refused for 99
// as its second argument and for -99 as its fourth. Values too large for 32 bits, such as 1e12,
// are refused as well.
TEST_F(ActionDraw, SlotNumbersOutsideTheSixteenAreRefused) {
  // Sets all slots to -1, the known start that the last loop relies on.
  Call("action_partsyst_create", nullptr, {R(0)});
  struct Case {
    const char* action;
    std::vector<double> args;
    const char* message;
  } cases[] = {
      {"action_parttype_life", {16, 1, 2}, "The particle type slot must lie in 0 to 15."},
      {"action_parttype_create", {-1, 0, -1, 1, 1, 0}, "The particle type slot must lie in 0 to 15."},
      {"action_parttype_create_old", {1e9, 0, 1, 1, 0, 0}, "The particle type slot must lie in 0 to 15."},
      {"action_parttype_color", {100000, 0, 0, 0, 1, 1}, "The particle type slot must lie in 0 to 15."},
      {"action_parttype_speed", {17, 0, 0, 0, 0, 0}, "The particle type slot must lie in 0 to 15."},
      {"action_parttype_gravity", {-5, 1, 1}, "The particle type slot must lie in 0 to 15."},
      {"action_parttype_secondary", {0, 99, 1, 0, 1}, "The particle type slot must lie in 0 to 15."},
      {"action_parttype_secondary", {0, 0, 1, -99, 1}, "The particle type slot must lie in 0 to 15."},
      {"action_partemit_create", {16, 0, 0, 1, 0, 1}, "The particle emitter slot must lie in 0 to 15."},
      {"action_partemit_destroy", {-1}, "The particle emitter slot must lie in 0 to 15."},
      {"action_partemit_burst", {1e12, 0, 1}, "The particle emitter slot must lie in 0 to 15."},
      {"action_partemit_stream", {0, 16, 1}, "The particle type slot must lie in 0 to 15."},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    const auto r = Call(c.action, nullptr, args);
    EXPECT_TRUE(Says(r, c.message)) << c.action << " " << c.args[0] << r.report;
    EXPECT_FALSE(r.fatal) << c.action;
  }
  // No refused call may have filled a slot. Slot 0 is left out because some rows pass it as their
  // valid argument.
  for (int32_t slot = 1; slot < 16; ++slot) EXPECT_EQ(Action_ParticleTypeSlot(slot), -1) << slot;
}

// ---- Sounds and CD audio ---------------------------------------------------------------------

TEST_F(ActionDraw, SoundsThatDoNotExist) {
  // Playing or stopping a missing sound is an error, but asking whether it plays is not: the
  // answer is simply 0.
  EXPECT_TRUE(Says(Call("action_sound", nullptr, {R(99), R(0)}), "Trying to play non-existing sound."));
  EXPECT_TRUE(Says(Call("action_end_sound", nullptr, {R(99)}), "Trying to stop non-existing sound."));
  const auto r = Call("action_if_sound", nullptr, {R(99)});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.real, 0);
  EXPECT_EQ(Call("action_cd_present", nullptr, {}).real, 0) << "no disc on this platform";
  EXPECT_EQ(Call("action_cd_playing", nullptr, {}).real, 0);
  for (const char* action : {"action_cd_stop", "action_cd_pause", "action_cd_resume"})
    EXPECT_FALSE(Call(action, nullptr, {}).error) << action;
}

}  // namespace

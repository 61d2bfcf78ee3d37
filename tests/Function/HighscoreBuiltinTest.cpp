/*
 * Drives the highscore built-ins by name and checks the ten-place table behind them, the settings
 * of the highscore window and the drawing of the list. Scores go in through highscore_add or
 * highscore_add_current and are read back by place, counted from 1. Table and settings are shared
 * state outside the fixture, so tests that depend on empty places call highscore_clear first.
 * Drawing is observed by installing text callbacks that record each call instead of painting.
 */
#include <vector>

#include "BuiltinCall.h"
#include "Core/Function.h"
#include "Function/Function_Highscore.h"
#include "Function/Function_Interaction.h"
#include "IO/Score.h"
#include "Run/RunValues.h"

namespace builtintest {
namespace {

class Highscores : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitInteractionFunctions();
  }
};

// Reads all ten places from the top, so one comparison covers both the order and the unused
// places, which read 0.
std::vector<double> Values() {
  std::vector<double> v;
  for (int i = 1; i <= 10; ++i) v.push_back(Call("highscore_value", {R(i)}).real);
  return v;
}

TEST_F(Highscores, RegisterInTheirOrderWithTheirCounts) {
  ExpectRegisteredInOrder({
      {"highscore_show", 1}, {"highscore_set_background", 1}, {"highscore_set_border", 1},
      {"highscore_set_font", 3}, {"highscore_set_strings", 3}, {"highscore_set_colors", 3},
      {"highscore_show_ext", 7}, {"highscore_clear", 0}, {"highscore_add", 2},
      {"highscore_add_current", 0}, {"highscore_value", 1}, {"highscore_name", 1}, {"draw_highscore", 4}});
}

TEST_F(Highscores, AddClearAndRead) {
  Call("highscore_clear", {});
  Call("highscore_add", {S("a"), R(50)});
  Call("highscore_add", {S("b"), R(70)});
  Call("highscore_add", {S("c"), R(50.5)});  // rounds to 50 (halves to even)
  EXPECT_EQ(Values(), (std::vector<double>{70, 50, 50, 0, 0, 0, 0, 0, 0, 0}));
  // A tie goes below the entry already there: "a" and "c" both hold 50, and the later "c" is
  // third.
  EXPECT_EQ(Call("highscore_name", {R(3)}).text, "c");
  EXPECT_EQ(Call("highscore_name", {R(4)}).text, "<nobody>");
  // 1e12 does not fit in 32 bits and still has to count as outside the table.
  for (double outside : {0.0, 11.0, -1.0, 1e12})
    EXPECT_EQ(Call("highscore_value", {R(outside)}).real, 0) << outside;
  // Outside the table a name is an empty string, not the real 0 that highscore_value gives.
  CallResult name = Call("highscore_name", {R(0)});
  EXPECT_EQ(name.kind, VALUE_STRING);
  EXPECT_EQ(name.text, "");
  Call("highscore_add", {R(3), R(60)});  // a real as the name: no name
  EXPECT_EQ(Call("highscore_name", {R(2)}).text, "");
  EXPECT_FALSE(Call("highscore_add", {S("x"), R(1)}).error);
}

TEST_F(Highscores, AnEqualScoreOnAFullTableChangesNothing) {
  for (int i = 0; i < 10; ++i) Call("highscore_add", {S("h"), R(100)});
  // Has to come after the ten adds and before the late one, so that the flag speaks for that last
  // add alone.
  Score_Write("");  // clears the changed flag
  Call("highscore_add", {S("late"), R(100)});
  EXPECT_FALSE(Score_Changed());
  EXPECT_EQ(Call("highscore_name", {R(10)}).text, "h");
}

TEST_F(Highscores, AddCurrentUsesTheScore) {
  Run_Values().score = 1234;
  Call("highscore_add_current", {});
  EXPECT_EQ(Call("highscore_value", {R(1)}).real, 1234);
  EXPECT_EQ(Call("highscore_name", {R(1)}).text, "DEFAULT");
}

TEST_F(Highscores, StringsAndSettings) {
  // The order is caption, name for empty places, escape text. A real in the second place gives an
  // empty name, and a null string leaves the escape text unset.
  Call("highscore_set_strings", {S("Best"), R(0), NullText()});
  Call("highscore_clear", {});
  EXPECT_EQ(Call("highscore_name", {R(1)}).text, "");
  // A reference to the live settings, so the checks below see later calls without fetching it
  // again.
  const HighscoreSettings& s = Highscore_Settings();
  EXPECT_EQ(s.caption, "Best");
  EXPECT_FALSE(s.has_escape);
  Call("highscore_set_strings", {S("c"), S("anon"), S("esc")});
  Call("highscore_clear", {});
  EXPECT_EQ(Call("highscore_name", {R(10)}).text, "anon");

  // From the second argument on: background 2.5 rounds to 2, border 0.5 counts as true, and the
  // other colour 3.5 rounds to 4.
  Call("highscore_show_ext", {R(1), R(2.5), R(0.5), R(255), R(3.5), S("Sans"), R(14)});
  EXPECT_EQ(s.background, 2);
  EXPECT_TRUE(s.border);
  EXPECT_EQ(s.new_colour, 255);
  EXPECT_EQ(s.other_colour, 4);
  EXPECT_EQ(s.font, "Sans");
  EXPECT_EQ(s.font_size, 14);
  Call("highscore_set_border", {R(0.4999)});
  EXPECT_FALSE(s.border);
  // A real where the font name belongs means no font, yet the size 9 is still taken.
  Call("highscore_set_font", {R(0), R(9), R(0)});
  EXPECT_FALSE(s.has_font);
  EXPECT_EQ(s.font_size, 9);
  Call("highscore_set_colors", {R(1), R(2), R(3)});
  EXPECT_EQ(s.back_colour, 1);
}

struct Drawn {
  double x, y;
  std::string text;
};
// At namespace scope because the recording lambda captures nothing; the test empties it before
// use.
std::vector<Drawn> g_drawn;

TEST_F(Highscores, DrawPutsNamesLeftAndValuesRight) {
  g_drawn.clear();
  HighscoreText text;
  text.draw = [](double x, double y, const std::string& t) { g_drawn.push_back({x, y, t}); };
  // A fixed 6 units per character makes right alignment computable: "4200" is 24 wide and must
  // start at x 176 to end at 200.
  text.width = [](const std::string& t) { return 6.0 * static_cast<double>(t.size()); };
  Highscore_SetText(text);
  Call("highscore_clear", {});
  Call("highscore_add", {S("ann"), R(4200)});
  Call("draw_highscore", {R(0), R(0), R(200), R(100)});
  // Two texts per place, name then value, so place i sits at 2i and 2i + 1. Asserted because the
  // loop indexes on that basis. The height of 100 over ten places gives rows 10 apart.
  ASSERT_EQ(g_drawn.size(), 20u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(g_drawn[2 * i].x, 0) << i;
    EXPECT_EQ(g_drawn[2 * i].y, 10 * i) << i;
    const Drawn& value = g_drawn[2 * i + 1];
    EXPECT_EQ(value.x + 6.0 * static_cast<double>(value.text.size()), 200) << i;
    EXPECT_EQ(value.y, 10 * i) << i;
  }
  EXPECT_EQ(g_drawn[0].text, "ann");
  EXPECT_EQ(g_drawn[1].text, "4200");
  EXPECT_EQ(g_drawn[3].text, "0");
}

}  // namespace
}  // namespace builtintest

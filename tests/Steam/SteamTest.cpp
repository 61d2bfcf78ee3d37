// The store platform where its client is absent: the life cycle's log and
// "steam_appid.txt", the family of 39 built-ins in its order, each one's off
// value and its argument checks; and, with a client of the test's own behind
// the host interface, what the started binding forwards and keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "BuiltinCall.h"
#include "Base/Error.h"
#include "Base/Paths.h"
#include "Code/Error.h"
#include "Code/Function.h"
#include "Code/Value.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Steam.h"
#include "Host/SteamClient.h"
#include "Run/GameData.h"
#include "Steam/Steam.h"
#include "SteamFixture.h"
#include "TestUtil.h"

namespace {

using builtintest::Call;
using builtintest::R;
using builtintest::S;
using Out = builtintest::CallResult;

// Adds nothing to the fixture; the class exists to give these tests a suite name of their own.
class Steam : public steamtest::SteamFixture {};

// The family's rows as the table gives them: name and argument kinds.
struct Row {
  const char* name;
  // The length of this text is also the argument count the function is expected to register with,
  // so "TTR" stands for three.
  const char* kinds;  // T a text, R a real
};
// The order matters as much as the names: row i is compared with the function registered i places
// after the first. A new built-in has to be added here at the place where it is registered.
const Row kRows[] = {
    {"steam_activate_overlay", "R"},
    {"steam_is_overlay_enabled", ""},
    {"steam_is_overlay_activated", ""},
    {"steam_get_persona_name", ""},
    {"steam_initialised", ""},
    {"steam_is_cloud_enabled_for_app", ""},
    {"steam_is_cloud_enabled_for_account", ""},
    {"steam_file_persisted", "T"},
    {"steam_get_quota_total", ""},
    {"steam_get_quota_free", ""},
    {"steam_file_write", "TTR"},
    {"steam_file_write_file", "TT"},
    {"steam_file_read", "T"},
    {"steam_file_delete", "T"},
    {"steam_file_exists", "T"},
    {"steam_file_size", "T"},
    {"steam_file_share", "T"},
    {"steam_publish_workshop_file", "TTTT"},
    {"steam_is_screenshot_requested", ""},
    {"steam_send_screenshot", "TRR"},
    {"steam_is_user_logged_on", ""},
    {"steam_get_user_steam_id", ""},
    {"steam_set_achievement", "T"},
    {"steam_get_achievement", "T"},
    {"steam_clear_achievement", "T"},
    {"steam_set_stat_int", "TR"},
    {"steam_set_stat_float", "TR"},
    {"steam_set_stat_avg_rate", "TRR"},
    {"steam_get_stat_int", "T"},
    {"steam_get_stat_float", "T"},
    {"steam_get_stat_avg_rate", "T"},
    {"steam_reset_all_stats", ""},
    {"steam_reset_all_stats_achievements", ""},
    {"steam_stats_ready", ""},
    {"steam_create_leaderboard", "TRR"},
    {"steam_upload_score", "TR"},
    {"steam_download_scores_around_user", "TRR"},
    {"steam_download_scores", "TRR"},
    {"steam_download_friends_scores", "T"},
};

// Builds arguments that pass the count and type checks, so that what a built-in gives back comes
// from the binding's state. For "TTR" these are the text "a.txt" twice and the number 1.
std::vector<GameValue> ArgsOf(const char* kinds) {
  std::vector<GameValue> args;
  for (const char* k = kinds; *k; ++k) args.push_back(*k == 'T' ? S("a.txt") : R(1));
  return args;
}

TEST_F(Steam, TheFamilyRegistersInItsTableOrder) {
  // Taken before registering, because the function table may already hold others; the family's
  // rows are found relative to this count.
  const int32_t first = Function_Count();
  Start(0);
  const size_t n = sizeof kRows / sizeof kRows[0];
  ASSERT_EQ(n, 39u);
  ASSERT_EQ(Function_Count() - first, 39);
  for (size_t i = 0; i < n; ++i) {
    const FunctionEntry* e = Function_Entry(first + static_cast<int32_t>(i));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, kRows[i].name) << "row " << i;
    EXPECT_EQ(e->argument_count, static_cast<int32_t>(std::strlen(kRows[i].kinds))) << kRows[i].name;
  }
}

// With no client every built-in gives its off value: -1, "" for the two text
// ones, and 0 for steam_initialised.
TEST_F(Steam, EveryBuiltinGivesItsOffValue) {
  Start(480);
  ASSERT_FALSE(Steam_IsInitialised());
  for (const Row& row : kRows) {
    const std::string name = row.name;
    const Out out = Call(row.name, ArgsOf(row.kinds));
    // An absent client is not an error for the game: the off value comes back without any report.
    EXPECT_EQ(out.report, "") << name;
    if (name == "steam_get_persona_name" || name == "steam_file_read") {
      EXPECT_TRUE((out.kind == VALUE_STRING)) << name;
      EXPECT_EQ(out.text, "") << name;
    } else {
      EXPECT_FALSE((out.kind == VALUE_STRING)) << name;
      EXPECT_EQ(out.real, name == "steam_initialised" ? 0 : -1) << name;
    }
  }
}

TEST_F(Steam, ArgumentChecksComeFirst) {
  // The binding is off in this test, yet wrong arguments are still reported, so the checks run
  // before the binding's state is looked at.
  Start(0);
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    const char* report;
    bool text;
  };
  std::vector<Case> cases;
  cases.push_back({"steam_upload_score", {S("board"), R(1), R(2)}, "Illegal argument count", false});
  // The text "7" is not converted to a number, although it looks like one.
  cases.push_back({"steam_set_stat_int", {S("stat"), S("7")}, "Illegal argument type", false});
  cases.push_back({"steam_activate_overlay", {S("0")}, "Illegal argument type", false});
  cases.push_back({"steam_is_overlay_enabled", {R(1)}, "Illegal argument count", false});
  cases.push_back({"steam_get_persona_name", {R(1)}, "Illegal argument count", true});
  cases.push_back({"steam_file_read", {R(3)}, "Illegal argument type", true});
  cases.push_back({"steam_initialised", {R(1), R(2)}, "", false});  // checks nothing
  for (Case& c : cases) {
    const std::string name = c.name;
    const Out out = Call(c.name, std::move(c.args));
    EXPECT_NE(out.report.find(c.report), std::string::npos) << name << ": " << out.report;
    // An empty text is found in every report, so the search above proves nothing for this case and
    // the report has to be compared directly.
    if (*c.report == 0) {
      EXPECT_EQ(out.report, "") << name;
    }
    // A rejected call keeps the kind of its result: the two built-ins that give texts still give a
    // text, not -1.
    EXPECT_EQ((out.kind == VALUE_STRING), c.text) << name;
    if (!c.text) {
      EXPECT_EQ(out.real, name == "steam_initialised" ? 0 : -1) << name;
    }
  }
}

TEST_F(Steam, NoApplicationIdStartsNothing) {
  // Removes a file left by an earlier run, which would otherwise make the last check fail.
  unlink(AppIdFile().c_str());
  Start(0);
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(log_.find("Steam_Init"), std::string::npos) << log_;
  EXPECT_NE(access(AppIdFile().c_str(), F_OK), 0) << "no steam_appid.txt";
}

TEST_F(Steam, AnAbsentClientIsLoggedAndNotTriedAgain) {
  Start(211820);
  // The file is written before the client is loaded, so it is there even though the start fails.
  // It holds the id in decimal digits and nothing else.
  EXPECT_EQ(testutil::ReadFile(AppIdFile()), "211820");
  const char* order[] = {"steamfile:", "Steam_Init\n", "ERROR: Failed to load steam_api.dll error 2\n",
                         "SteamInit failed: Error loading steam_api.dll\n"};
  // Each search begins where the last line was found, so the four lines have to appear in this
  // order.
  size_t at = 0;
  for (const char* line : order) {
    const size_t found = log_.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in\n" << log_;
    at = found;
  }
  EXPECT_FALSE(Steam_IsInitialised());
  log_.clear();
  // The failed attempt counts as made: a second start only logs that it was done already, although
  // the binding is off.
  Steam_Init();
  EXPECT_EQ(log_, "Steam already initialised\n");
  Steam_Process();
  Steam_Shutdown();
  EXPECT_EQ(log_.find("Steam_Shutdown"), std::string::npos) << "nothing started, nothing shut down";
}

TEST_F(Steam, AStartedBindingForwardsAndStoresWhenNeeded) {
  steamtest::FakeSteamClient client;
  client.logged_on = false;
  StartWith(&client);
  EXPECT_TRUE(client.hooked);
  std::multiset<int32_t> ids;
  // A multiset keeps duplicates, so an id registered twice would fail the comparison, as would a
  // missing one.
  for (const auto& [id, receiver] : client.callbacks) ids.insert(id);
  EXPECT_EQ(ids, (std::multiset<int32_t>{331, 1101, 1102, 1103, 2302}));
  EXPECT_EQ(Call("steam_initialised", {}).real, 1);
  EXPECT_EQ(Call("steam_set_achievement", {S("A")}).real, 0) << "the statistics are not ready yet";
  EXPECT_EQ(Call("steam_stats_ready", {}).real, 0);
  // The result 2 is a failure, so the binding logs it and stays not ready; the result 1 posted
  // next is what makes the statistics usable.
  client.Post(SteamStatsReceived{steamtest::kAppId, 2});
  Frame();
  EXPECT_NE(log_.find("RequestStats - failed: 2\n"), std::string::npos);
  client.Post(SteamStatsReceived{steamtest::kAppId, 1});
  Frame();
  EXPECT_EQ(Call("steam_stats_ready", {}).real, 1);
  EXPECT_EQ(Call("steam_set_achievement", {S("A")}).real, 1);
  EXPECT_EQ(Call("steam_get_achievement", {S("A")}).real, 1);
  EXPECT_EQ(Call("steam_get_achievement", {S("B")}).real, 0);
  EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), R(2.5)}).real, 1);
  EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}).real, 2) << "rounded half to even";
  // The first frame stores the achievement and the statistic together; the second finds no change
  // and stores nothing. With the two frames above, the client has run four times.
  Frame();
  Frame();
  EXPECT_EQ(client.runs, 4);
  EXPECT_EQ(client.stores, 1) << "stored once after a change";

  // The cloud: a size beyond the text is cut to the text.
  EXPECT_EQ(Call("steam_file_write", {S("save.txt"), S("hello"), R(1000)}).real, 1);
  EXPECT_EQ(client.files["save.txt"], "hello");
  EXPECT_EQ(client.synced, 0xFFFFFFFFu);
  EXPECT_EQ(Call("steam_file_size", {S("save.txt")}).real, 5);
  EXPECT_EQ(Call("steam_file_read", {S("save.txt")}).text, "hello");
  log_.clear();
  EXPECT_EQ(Call("steam_file_read", {S("none.txt")}).text, "");
  EXPECT_EQ(log_, "File read failed: file does not exist\n");
  EXPECT_EQ(Call("steam_get_quota_free", {}).real, 400);
  EXPECT_EQ(Call("steam_file_share", {S("save.txt")}).real, 0) << "not logged on";

  // Overlay, screenshots and the user.
  EXPECT_EQ(Call("steam_activate_overlay", {R(6)}).real, 0);
  EXPECT_EQ(client.overlay, "");
  // 4.9 becomes 4, unlike the statistic above, where 2.5 was rounded; rounding would have given 5
  // here.
  EXPECT_EQ(Call("steam_activate_overlay", {R(4.9)}).real, 1);
  EXPECT_EQ(client.overlay, "OfficialGameGroup") << "the index is truncated";
  client.Post(SteamOverlayActivated{true});
  Frame();
  EXPECT_EQ(Call("steam_is_overlay_activated", {}).real, 1);
  client.Post(SteamScreenshotRequested{});
  Frame();
  // Reading the flag clears it, so a game that asks twice for one request gets 1 and then 0.
  EXPECT_EQ(Call("steam_is_screenshot_requested", {}).real, 1);
  EXPECT_EQ(Call("steam_is_screenshot_requested", {}).real, 0) << "once per request";
  // A double has 53 bits of precision, so 2 to the power 56 plus 1 loses its final 1. The expected
  // value goes through the same cast and loses it too.
  EXPECT_EQ(Call("steam_get_user_steam_id", {}).real, static_cast<double>((uint64_t{1} << 56) + 1));
  EXPECT_EQ(Call("steam_get_persona_name", {}).text, "Player");
  EXPECT_EQ(Call("steam_download_scores", {S("b"), R(0), R(10)}).real, -1) << "not logged on";

  log_.clear();
  // The client is a local that is gone before TearDown runs, so the binding has to let go of it
  // inside the test body.
  Steam_Shutdown();
  EXPECT_EQ(log_, "Steam_Shutdown\n");
  EXPECT_TRUE(client.shut);
  EXPECT_FALSE(Steam_IsInitialised());
  // The overlay was active before, but a binding that was shut down gives the off value again
  // instead of the last state.
  EXPECT_EQ(Call("steam_is_overlay_activated", {}).real, -1);
}

TEST_F(Steam, AClientThatDoesNotStartLeavesTheBindingOff) {
  steamtest::FakeSteamClient client;
  client.api_ok = false;
  HostSteam_SetClient(&client);
  // Uses the plain start, since StartWith would fail the test when the binding does not come up.
  Start(480);
  EXPECT_FALSE(Steam_IsInitialised());
  // Both lines are expected: the failed client call itself and then the start-up's summary, which
  // names the reason.
  EXPECT_NE(log_.find("SteamAPI_Init() failed\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("SteamInit failed: Steam must be running to play this game (SteamAPI_Init() failed)\n"),
            std::string::npos)
      << log_;
}

}  // namespace

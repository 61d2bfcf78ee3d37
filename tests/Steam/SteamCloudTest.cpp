// Cloud files, sharing, workshop publishing, screenshots, the overlay and the
// statistics callbacks, with the tests' client behind the host interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../IO/FileArea.h"
#include "Base/Paths.h"
#include "BuiltinCall.h"
#include "Room/GlobalBuiltins.h"
#include "Runner/CommandLine.h"
#include "Steam/Steam.h"
#include "Steam/SteamState.h"
#include "SteamFixture.h"
#include "TestUtil.h"

namespace {

using builtintest::Call;
using builtintest::R;
using builtintest::S;
using steamtest::FakeCall;
using steamtest::FakeSteamClient;

// GoogleTest builds a new fixture for each test, so the client's records, files and handles start
// afresh. As a member of the derived class, client_ is destroyed before the SteamFixture part, so
// nothing in that base's destructor may use it.
class SteamCloud : public steamtest::SteamFixture {
 protected:
  double Real(const char* builtin, std::vector<GameValue> args) { return Call(builtin, std::move(args)).real; }
  // Title and description are fixed here; the test that inspects the recorded publish expects
  // these same texts.
  double Publish(const char* file, const char* preview) {
    return Real("steam_publish_workshop_file", {S(file), S(preview), S("My level"), S("Three rooms")});
  }
  FakeSteamClient client_;
};

TEST_F(SteamCloud, SharingAFileAsksTheClientAndLogsItsResult) {
  StartWith(&client_);
  client_.files["save.txt"] = "data";
  // The third case pairs the success code 1 with an I/O failure, so the failure flag must win over
  // the code. Its line has a space before the colon, unlike the one logged when a share made for a
  // publish fails.
  struct Case {
    SteamFileShared result;
    bool io;
    const char* line;
  } cases[] = {
      {{1}, false, "File share success\n"},
      {{2}, false, "File share failed with error: 2\n"},
      {{1}, true, "File share failed : IO Failure\n"},
  };
  for (const Case& c : cases) {
    log_.clear();
    EXPECT_EQ(Real("steam_file_share", {S("save.txt")}), 1);
    EXPECT_EQ(log_, "Uploading save.txt to cloud...\n");
    // Looked up anew in each round, since a pointer from the round before may no longer be valid
    // once another call is recorded.
    const FakeCall* share = client_.LastCall("share");
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->name, "save.txt");
    client_.Answer(share->handle, c.result, c.io);
    // Cleared after the upload line was checked, so the comparison below sees only what the
    // result's delivery logs.
    log_.clear();
    Frame();
    EXPECT_EQ(log_, c.line);
  }
  EXPECT_EQ(client_.call_results.size(), 0u);

  log_.clear();
  EXPECT_EQ(Real("steam_file_share", {S("none.txt")}), 0);
  EXPECT_EQ(log_, "File share failed: \"none.txt\" does not exist, must write first\n");
  // save.txt still exists, which leaves the missing login as the only reason to refuse.
  client_.logged_on = false;
  log_.clear();
  EXPECT_EQ(Real("steam_file_share", {S("save.txt")}), 0);
  EXPECT_EQ(log_, "File share failed: must be logged on\n");
  // The three come from the loop; the two refusals above never reached the client.
  EXPECT_EQ(client_.CallsOf("share").size(), 3u);
}

// A share the client gives no handle for is never answered: it fails at once
// and keeps no call object.
TEST_F(SteamCloud, AShareTheClientCannotMakeFailsAtOnce) {
  StartWith(&client_);
  client_.files["save.txt"] = "data";
  client_.refused = {"share"};
  EXPECT_EQ(Real("steam_file_share", {S("save.txt")}), 0);
  EXPECT_EQ(log_, "Uploading save.txt to cloud...\nFile share failed: the share could not be started\n");
  EXPECT_TRUE(Steam_State().calls.empty());
}

TEST_F(SteamCloud, PublishingRefusesWhatItCannotStart) {
  StartWith(&client_);
  client_.files["level.dat"] = "L";
  // Each case breaks one condition and meets the others, so the logged line shows which check
  // refused.
  struct Case {
    const char* file;
    const char* preview;
    bool logged_on;
    const char* line;
  } cases[] = {
      {"missing.dat", "", true, "Write file \"missing.dat\" to remote storage first\n"},
      {"level.dat", "shot.png", true, "Write file \"shot.png\" to remote storage first\n"},
      {"level.dat", "", false, "Workshop publish error - user must be logged on\n"},
  };
  for (const Case& c : cases) {
    client_.logged_on = c.logged_on;
    log_.clear();
    EXPECT_EQ(Publish(c.file, c.preview), 0) << c.line;
    EXPECT_EQ(log_, c.line);
  }
  // In the second case level.dat is there and only the preview is missing. That no share was
  // recorded even then shows both files are checked before the first upload.
  EXPECT_TRUE(client_.calls.empty());
}

// An empty preview shares the file alone; the publish follows its share, and
// a second publish is refused until the first has finished.
TEST_F(SteamCloud, PublishingSharesThenPublishesOneAtATime) {
  StartWith(&client_);
  client_.files["level.dat"] = "L";
  EXPECT_EQ(Publish("level.dat", ""), 1);
  EXPECT_EQ(log_, "workshop publish - uploading to cloud...\n");
  ASSERT_EQ(client_.CallsOf("share").size(), 1u);
  EXPECT_EQ(client_.CallsOf("share")[0].name, "level.dat");
  log_.clear();
  EXPECT_EQ(Publish("level.dat", ""), 0);
  EXPECT_EQ(log_, "Workshop publish already in progress...\n");

  // Answers only the share, because the publish call does not exist yet. It is made while the
  // share's result is handled in the frame, and so needs an answer and a frame of its own further
  // down.
  client_.AnswerFromModel();
  Frame();
  const FakeCall* publish = client_.LastCall("publish");
  ASSERT_NE(publish, nullptr);
  EXPECT_EQ(publish->name, "level.dat");
  EXPECT_EQ(publish->preview, "");
  EXPECT_EQ(publish->app_id, steamtest::kAppId);
  EXPECT_EQ(publish->title, "My level");
  EXPECT_EQ(publish->description, "Three rooms");
  EXPECT_EQ(publish->visibility, 0);
  EXPECT_EQ(publish->file_type, 0);
  // The share is finished but the publish has no result yet, so the refusal must last through both
  // stages.
  EXPECT_EQ(Publish("level.dat", ""), 0) << "still publishing";

  log_.clear();
  client_.AnswerFromModel();
  Frame();
  EXPECT_EQ(log_, "workshop publish success\n");
  EXPECT_EQ(Publish("level.dat", ""), 1) << "the first has finished";
}

TEST_F(SteamCloud, APreviewIsSharedTooAndAFailedShareAbandonsThePublish) {
  StartWith(&client_);
  client_.files["level.dat"] = "L";
  client_.files["shot.png"] = "P";
  EXPECT_EQ(Publish("level.dat", "shot.png"), 1);
  const std::vector<FakeCall> shares = client_.CallsOf("share");
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].name, "level.dat");
  EXPECT_EQ(shares[1].name, "shot.png");

  // One share done: still waiting for the other.
  log_.clear();
  // Answered by hand, as AnswerFromModel would finish both shares at once and hide the state in
  // between.
  client_.Answer(shares[0].handle, SteamFileShared{1});
  Frame();
  EXPECT_EQ(log_, "File share success\n");
  EXPECT_EQ(client_.LastCall("publish"), nullptr);
  EXPECT_EQ(Publish("level.dat", ""), 0);

  log_.clear();
  // The code is the success code 1, so only the I/O flag can make this share fail.
  client_.Answer(shares[1].handle, SteamFileShared{1}, true);
  Frame();
  EXPECT_EQ(log_, "File share failed: IO Failure\n");
  EXPECT_EQ(client_.LastCall("publish"), nullptr) << "a failed share publishes nothing";

  // Abandoned: a new publish starts; its share fails with a code.
  EXPECT_EQ(Publish("level.dat", ""), 1);
  log_.clear();
  client_.Answer(client_.LastCall("share")->handle, SteamFileShared{15});
  Frame();
  EXPECT_EQ(log_, "File share failed with error: 15\n");
  EXPECT_EQ(client_.LastCall("publish"), nullptr);
  // The three shares made here have had their results delivered, each of which used up its
  // registration.
  EXPECT_EQ(client_.call_results.size(), 0u);
}

TEST_F(SteamCloud, APublishThatFailsEndsThePublishToo) {
  StartWith(&client_);
  client_.files["level.dat"] = "L";
  // The second case reports code 1 in its error line although 1 means success elsewhere: the I/O
  // flag alone makes it a failure.
  struct Case {
    int32_t result;
    bool io;
    const char* line;
  } cases[] = {
      {8, false, "Error publishing to workshop - error code 8\n"},
      {1, true, "Error publishing to workshop - error code 1\n"},
  };
  for (const Case& c : cases) {
    // In the second round this also proves that the first failure released the publish; the last
    // line of the test does the same for the second.
    ASSERT_EQ(Publish("level.dat", ""), 1) << c.line;
    client_.AnswerFromModel();
    Frame();
    ASSERT_NE(client_.LastCall("publish"), nullptr);
    // Scripted before the model is asked again, which would otherwise answer the publish with
    // success.
    client_.Answer(client_.LastCall("publish")->handle, SteamFilePublished{c.result}, c.io);
    log_.clear();
    Frame();
    EXPECT_EQ(log_, c.line);
  }
  EXPECT_EQ(Publish("level.dat", ""), 1);
}

// A share or publish the client cannot make has no result to wait for: the
// publish ends at once, and the next one starts.
TEST_F(SteamCloud, ACallTheClientCannotMakeDoesNotHoldThePublishing) {
  StartWith(&client_);
  client_.files["level.dat"] = "L";
  client_.files["shot.png"] = "P";
  // The returned value depends on the stage refused. Without a share nothing starts and the
  // builtin returns 0. With only the publish refused the share has started, so it returns 1 and
  // the error is logged in the frame that delivers the share's result.
  struct Case {
    const char* refused;
    const char* preview;
    double returned;
    const char* line;
  } cases[] = {
      {"share", "", 0, "Workshop publish error - the files could not be shared\n"},
      {"share", "shot.png", 0, "Workshop publish error - the files could not be shared\n"},
      {"publish", "", 1, "Error publishing to workshop - the publish could not be started\n"},
  };
  for (const Case& c : cases) {
    client_.refused = {c.refused};
    log_.clear();
    EXPECT_EQ(Publish("level.dat", c.preview), c.returned) << c.line;
    // With the shares refused there is nothing to answer, as handle 0 is skipped; the third case
    // needs this to get from its share to the publish.
    client_.AnswerFromModel();
    Frame();
    // The log runs from the builtin through the frame and may hold other lines, so the error is
    // searched for.
    EXPECT_NE(log_.find(c.line), std::string::npos) << log_;
    client_.refused.clear();
    log_.clear();
    EXPECT_EQ(Publish("level.dat", ""), 1) << c.line << log_;
    // Two rounds of answer and frame, the first for the share and the second for the publish that
    // follows it.
    client_.AnswerFromModel();
    Frame();
    client_.AnswerFromModel();
    Frame();
    EXPECT_NE(log_.find("workshop publish success\n"), std::string::npos) << c.line << log_;
  }
  EXPECT_EQ(client_.call_results.size(), 0u);
}

TEST_F(SteamCloud, ShutdownDuringAPublishLeavesNoRegistration) {
  StartWith(&client_);
  client_.files["level.dat"] = "L";
  EXPECT_EQ(Publish("level.dat", ""), 1);
  // Brings the publish to its second stage, so the shutdown happens while a publish result is
  // still awaited.
  client_.AnswerFromModel();
  Frame();
  ASSERT_NE(client_.LastCall("publish"), nullptr);
  Steam_Shutdown();
  // Counts both callbacks and call results, so neither kind may outlive the shutdown.
  EXPECT_EQ(client_.Registrations(), 0u);
  // The late result is still queued and the client is run directly. With no receiver registered it
  // must be dropped without a line in the log.
  client_.AnswerFromModel();
  log_.clear();
  client_.RunCallbacks();
  EXPECT_EQ(log_, "");
}

// A file the game wrote reads back the same, whatever its size argument says.
TEST_F(SteamCloud, FilesWrittenReadBackAndTheSizeIsCutToTheText) {
  StartWith(&client_);
  // The size is limited to the range from 0 to the text's length: 1000 becomes 5 and -4 becomes 0,
  // while 3 is used as it is.
  struct Case {
    const char* text;
    double size;
    const char* kept;
  } cases[] = {
      {"hello", 1000, "hello"},
      {"hello", 3, "hel"},
      {"hello", -4, ""},
      {"hello", 2.5, "he"},  // rounded half to even
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real("steam_file_write", {S("f.txt"), S(c.text), R(c.size)}), 1) << c.size;
    EXPECT_EQ(client_.files["f.txt"], c.kept) << c.size;
    EXPECT_EQ(Real("steam_file_size", {S("f.txt")}), std::string(c.kept).size());
    EXPECT_EQ(Call("steam_file_read", {S("f.txt")}).text, c.kept);
  }
  // The client keeps the last platform mask it was given, and here it must have all 32 bits set.
  EXPECT_EQ(client_.synced, 0xFFFFFFFFu);
  EXPECT_EQ(Real("steam_file_exists", {S("f.txt")}), 1);
  EXPECT_EQ(Real("steam_file_persisted", {S("f.txt")}), 1);
  EXPECT_EQ(Real("steam_file_delete", {S("f.txt")}), 1);
  EXPECT_EQ(Real("steam_file_exists", {S("f.txt")}), 0);
  // The delete above removed the file, so this read has to report it missing and give an empty
  // text.
  log_.clear();
  EXPECT_EQ(Call("steam_file_read", {S("f.txt")}).text, "");
  EXPECT_EQ(log_, "File read failed: file does not exist\n");
  // The two quota figures differ, and so do the two cloud switches, so a builtin that asked for
  // the wrong one of a pair would fail here.
  EXPECT_EQ(Real("steam_get_quota_total", {}), 1000);
  EXPECT_EQ(Real("steam_get_quota_free", {}), 400);
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_app", {}), 1);
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_account", {}), 0);
}

// A program folder and a save area under a temporary folder.
class SteamLocalFiles : public SteamCloud, protected FileArea {
 protected:
  void SetUp() override {
    SteamCloud::SetUp();
    EnterFileArea();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the file area is left while the Steam fixture still
    // stands.
    LeaveFileArea();
    SteamCloud::TearDown();
  }
};

TEST_F(SteamLocalFiles, AFileInTheSaveAreaWinsOverTheProgramFolder) {
  StartWith(&client_);
  // The same name with different contents in both places shows which one is read; prog.txt exists
  // only in the program folder and tests the fallback.
  testutil::WriteFile(program_ + "both.txt", "program");
  testutil::WriteFile(save_ + "both.txt", "saved");
  // The length is given because a string built from the literal alone would end at the zero byte
  // and lose the b.
  testutil::WriteFile(program_ + "prog.txt", std::string("a\0b", 3));
  struct Case {
    const char* local;
    double result;
    const char* kept;  // null: nothing written
  } cases[] = {
      {"both.txt", 1, "saved"},
      {"prog.txt", 1, "a"},  // compared as text below
      {"none.txt", 0, nullptr},
  };
  for (const Case& c : cases) {
    // Removes what the round before wrote, so a write that did nothing cannot pass on old
    // contents.
    client_.files.erase("cloud.txt");
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud.txt"), S(c.local)}), c.result) << c.local;
    if (c.kept) {
      ASSERT_TRUE(client_.files.count("cloud.txt")) << c.local;
      // c_str() makes the comparison stop at the first zero byte, so the three bytes of prog.txt
      // match "a"; the whole contents are compared after the loop.
      EXPECT_EQ(client_.files["cloud.txt"].c_str(), std::string(c.kept)) << c.local;
    } else {
      // Asked with count, since operator[] would create the very entry that must not be there.
      EXPECT_FALSE(client_.files.count("cloud.txt")) << c.local;
    }
  }
  EXPECT_EQ(client_.files.count("cloud.txt"), 0u);
  EXPECT_NE(log_.find("Failed to find local file none.txt\n"), std::string::npos) << log_;
  EXPECT_EQ(Real("steam_file_write_file", {S("c2"), S("prog.txt")}), 1);
  EXPECT_EQ(client_.files["c2"], std::string("a\0b", 3)) << "written whole";
  EXPECT_EQ(Call("steam_file_read", {S("c2")}).text, "a") << "read as a text";
}

TEST_F(SteamLocalFiles, AScreenshotIsSentByItsFullPathOnlyWhenAsked) {
  StartWith(&client_);
  EXPECT_EQ(Real("steam_is_screenshot_requested", {}), 0);
  client_.Post(SteamScreenshotRequested{});
  EXPECT_EQ(Real("steam_is_screenshot_requested", {}), 0) << "it comes with the frame";
  Frame();
  // Reading the request clears it, so these two identical calls give 1 and then 0. Their order
  // matters.
  EXPECT_EQ(Real("steam_is_screenshot_requested", {}), 1);
  EXPECT_EQ(Real("steam_is_screenshot_requested", {}), 0) << "once per request";

  testutil::WriteFile(save_ + "shot.png", "png");
  // The client's handle 0xFFFFFFF0 as an unsigned number. Taken as signed it would be -16, a
  // negative result like the -1 for a missing file.
  EXPECT_EQ(Real("steam_send_screenshot", {S("shot.png"), R(640), R(480)}), 4294967280.0);
  // The builtin was given a bare name; the client must receive the path where the file was found,
  // here in the save area.
  EXPECT_EQ(client_.screenshot_path, save_ + "shot.png");
  log_.clear();
  EXPECT_EQ(Real("steam_send_screenshot", {S("gone.png"), R(640), R(480)}), -1);
  EXPECT_EQ(log_, "steam_send_screenshot: failed to find file gone.png\n");
}

TEST_F(SteamCloud, TheOverlayFollowsItsCallback) {
  StartWith(&client_);
  // Active comes first so that the second case starts from a raised flag and proves that the
  // callback can lower it.
  struct Case {
    bool active;
    const char* line;
  } cases[] = {{true, "Steam overlay now active\n"}, {false, "Steam overlay now inactive\n"}};
  for (const Case& c : cases) {
    client_.Post(SteamOverlayActivated{c.active});
    log_.clear();
    Frame();
    EXPECT_EQ(log_, c.line);
    EXPECT_EQ(Real("steam_is_overlay_activated", {}), c.active ? 1 : 0);
  }
  // The position in this list is the number the game passes, so the order is part of what is
  // tested.
  const char* dialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Real("steam_activate_overlay", {R(i)}), 1);
    EXPECT_EQ(client_.overlay, dialogs[i]);
  }
  // The loop left "Achievements" here; emptied, it shows that none of the three refused calls
  // below opened a dialog.
  client_.overlay.clear();
  EXPECT_EQ(Real("steam_activate_overlay", {R(-1)}), 0);
  EXPECT_EQ(Real("steam_activate_overlay", {R(6)}), 0);
  // Number 0 worked in the loop, so this refusal can only come from the missing friends interface.
  client_.friends = false;
  EXPECT_EQ(Real("steam_activate_overlay", {R(0)}), 0);
  EXPECT_EQ(client_.overlay, "");
  // The client would answer "Player", but without the friends interface the builtin gives its own
  // fallback.
  EXPECT_EQ(Call("steam_get_persona_name", {}).text, "Unknown");
  EXPECT_EQ(Real("steam_is_overlay_enabled", {}), 1);
  EXPECT_EQ(Real("steam_is_user_logged_on", {}), 1);
}

// The statistics callbacks count only for this game.
TEST_F(SteamCloud, StatisticsCallbacksOfAnotherGameAreIgnored) {
  StartWith(&client_);
  // The three records carry the success code where they have one and differ from this game only in
  // the id, 481 against 480.
  client_.Post(SteamStatsReceived{steamtest::kAppId + 1, 1});
  client_.Post(SteamStatsStored{steamtest::kAppId + 1, 1});
  client_.Post(SteamAchievementStored{steamtest::kAppId + 1});
  Frame();
  // The log was not cleared after the start, so it is searched for pieces of the lines these
  // callbacks would write.
  EXPECT_EQ(log_.find("Received stats"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("StoreStats"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("achievement store"), std::string::npos) << log_;
  EXPECT_EQ(Real("steam_stats_ready", {}), 0);

  // The same stored callback gives three lines by its code: 1 is success, 8 a partial rejection
  // and 2 an error.
  struct Case {
    SteamResult posted;
    const char* line;
  } cases[] = {
      {SteamStatsReceived{steamtest::kAppId, 1}, "Received stats and achievements from Steam\n"},
      {SteamStatsStored{steamtest::kAppId, 1}, "StoreStats - success\n"},
      {SteamStatsStored{steamtest::kAppId, 8}, "StoreStats - some failed to validate\n"},
      {SteamStatsStored{steamtest::kAppId, 2}, "Error storing stats\n"},
      {SteamAchievementStored{steamtest::kAppId}, "achievement store SUCCESS\n"},
  };
  for (const Case& c : cases) {
    client_.Post(c.posted);
    log_.clear();
    Frame();
    EXPECT_EQ(log_, c.line);
  }
  // The failed stores came after the statistics were received, so this also shows that they do not
  // take the ready state back.
  EXPECT_EQ(Real("steam_stats_ready", {}), 1);
}

TEST_F(SteamCloud, ChangedStatisticsAreStoredInTheNextFrame) {
  StartReady(&client_);
  log_.clear();
  // A frame without a change must not store, or the counts in the loop below would prove nothing.
  Frame();
  EXPECT_EQ(client_.stores, 0) << "nothing changed";
  struct Case {
    const char* builtin;
    std::vector<GameValue> args;
  };
  std::vector<Case> cases;
  cases.push_back({"steam_set_achievement", {S("A")}});
  cases.push_back({"steam_clear_achievement", {S("A")}});
  cases.push_back({"steam_set_stat_int", {S("n"), R(3)}});
  cases.push_back({"steam_set_stat_float", {S("f"), R(0.5)}});
  cases.push_back({"steam_set_stat_avg_rate", {S("r"), R(30), R(2)}});
  cases.push_back({"steam_reset_all_stats", {}});
  cases.push_back({"steam_reset_all_stats_achievements", {}});
  int stores = 0;
  for (Case& c : cases) {
    // The client's ClearAchievement succeeds only for an achievement that is set, so one is put
    // there and the case does not depend on the one before it.
    if (std::string(c.builtin) == "steam_clear_achievement") client_.achievements.insert("A");
    // The arguments are moved out, so a case can run only once; that is why the loop takes it by
    // non-const reference.
    EXPECT_EQ(Real(c.builtin, std::move(c.args)), 1) << c.builtin;
    log_.clear();
    Frame();
    EXPECT_EQ(log_, "StoreStats called\n") << c.builtin;
    // The expected count rises by one per case, so a change must be stored exactly once and not
    // again in a later frame.
    EXPECT_EQ(client_.stores, ++stores) << c.builtin;
  }
  // 30 over a length of 2 gives 15. The value can still be read after the reset cases because the
  // client's ResetAllStats only returns true and leaves stats alone.
  EXPECT_EQ(Real("steam_get_stat_avg_rate", {S("r")}), 15);
  EXPECT_EQ(Real("steam_get_stat_float", {S("f")}), 0.5);
  // The client reports failure for an unknown name, and the builtin turns that into 0.
  EXPECT_EQ(Real("steam_get_stat_int", {S("missing")}), 0);
}

}  // namespace

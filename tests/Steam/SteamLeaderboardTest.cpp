// Leaderboards through the built-ins with the tests' client: find or create,
// uploads and downloads sent at once or queued until the handle comes, the
// results, their retries, and the asynchronous event 69 with its map.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Async/AsyncRequest.h"
#include "BuiltinCall.h"
#include "Object/Event.h"
#include "Runner/PlatformService.h"
#include "Services/Platform.h"
#include "Steam/Steam.h"
#include "Steam/SteamState.h"
#include "SteamFixture.h"
#include "Support/DataStructures.h"

namespace {

using builtintest::Call;
using builtintest::R;
using builtintest::S;
using steamtest::Completed;
using steamtest::FakeCall;
using steamtest::FakeSteamClient;

class SteamBoards : public steamtest::SteamFixture {
 protected:
  // Takes the numeric part of the result, so a download's request id arrives as a double and
  // callers cast it back to int32_t.
  double Lb(const char* builtin, std::vector<GameValue> args) { return Call(builtin, std::move(args)).real; }
  bool Logged(const std::string& text) const { return log_.find(text) != std::string::npos; }
  // As a member the client outlives TearDown, which shuts the binding down while this client is
  // still installed.
  FakeSteamClient client_;
};

SteamLeaderboardEntry BoardRow(uint64_t user, int32_t rank, int32_t score) {
  SteamLeaderboardEntry e;
  e.user = user;
  e.global_rank = rank;
  e.score = score;
  return e;
}

// The binding does start here, so it is the log-on check that refuses. Its values differ from
// those of a missing client: create and upload give 0, while the three downloads give -1.
TEST_F(SteamBoards, WithoutALogOnNothingIsAsked) {
  client_.logged_on = false;
  StartWith(&client_);
  struct Case {
    const char* builtin;
    std::vector<GameValue> args;
    double result;
    const char* line;
  };
  std::vector<Case> cases;
  cases.push_back({"steam_create_leaderboard", {S("b"), R(2), R(1)}, 0, "Create leaderboard failed: must be logged on\n"});
  cases.push_back({"steam_upload_score", {S("b"), R(5)}, 0, "Upload score failed: must be logged on\n"});
  cases.push_back({"steam_download_scores", {S("b"), R(1), R(10)}, -1, "Download scores failed: must be logged on\n"});
  cases.push_back(
      {"steam_download_scores_around_user", {S("b"), R(-2), R(2)}, -1, "Download scores failed: must be logged on\n"});
  cases.push_back({"steam_download_friends_scores", {S("b")}, -1, "Download scores failed: must be logged on\n"});
  for (Case& c : cases) {
    // Clearing the log for each case lets it be compared as a whole, so one extra line would fail
    // the case too.
    log_.clear();
    EXPECT_EQ(Lb(c.builtin, std::move(c.args)), c.result) << c.builtin;
    EXPECT_EQ(log_, c.line) << c.builtin;
  }
  // A refusal must come before any side effect: the client has recorded no call, and the refused
  // downloads have left no request behind.
  EXPECT_TRUE(client_.calls.empty());
  EXPECT_EQ(AsyncRequest_Count(), 0);
}

// The null client: the binding never starts, so no request is made and no
// event can come.
TEST_F(SteamBoards, WithoutAClientTheBuiltinsGiveTheirOffValues) {
  Start(steamtest::kAppId);
  ASSERT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(Lb("steam_create_leaderboard", {S("b"), R(0), R(0)}), -1);
  EXPECT_EQ(Lb("steam_upload_score", {S("b"), R(5)}), -1);
  EXPECT_EQ(Lb("steam_download_scores", {S("b"), R(1), R(10)}), -1);
  // Called directly, upload and create give 0 where their built-ins gave -1 above; a download
  // gives -1 either way.
  EXPECT_EQ(SteamLeaderboard_Download("b", 0, 1, 10), -1);
  EXPECT_EQ(SteamLeaderboard_Upload("b", 1), 0);
  EXPECT_EQ(SteamLeaderboard_Create("b", 0, 0), 0);
  EXPECT_EQ(AsyncRequest_Count(), 0);
  Frame();
  EXPECT_TRUE(CompleteFinished().empty());
}

// Follows one leaderboard from unknown to known. While its search runs, requests wait in the
// queue; once a result has brought the handle, they go to the client inside the call that makes
// them.
TEST_F(SteamBoards, CreateAsksOnceThenUploadsGoStraightToTheHandle) {
  StartWith(&client_);
  EXPECT_EQ(Lb("steam_create_leaderboard", {S("Times"), R(1), R(3)}), 1);
  // The second create differs in its numbers but is still answered with 1. The single recorded
  // call keeps the first one's 1 and 3, so later arguments do not replace those of a running
  // search.
  EXPECT_EQ(Lb("steam_create_leaderboard", {S("Times"), R(2), R(1)}), 1) << "a search is under way";
  ASSERT_EQ(client_.CallsOf("create").size(), 1u);
  const FakeCall create = client_.CallsOf("create")[0];
  EXPECT_EQ(create.name, "Times");
  EXPECT_EQ(create.a, 1);
  EXPECT_EQ(create.b, 3);

  // The score 41.5 lies midway between 41 and 42 and is sent as the even 42. The built-in gives 1
  // although nothing has reached the client yet, so 1 means accepted, not uploaded.
  EXPECT_EQ(Lb("steam_upload_score", {S("Times"), R(41.5)}), 1);
  EXPECT_TRUE(client_.CallsOf("upload").empty()) << "queued until the handle is known";
  EXPECT_TRUE(client_.CallsOf("find").empty()) << "the create's search serves the upload";

  // One frame does two things here: it delivers the create's result, which brings the handle, and
  // it sends the upload that was waiting for that handle.
  client_.AnswerFromModel();
  Frame();
  EXPECT_TRUE(Logged("found leaderboard: Times\n")) << log_;
  EXPECT_TRUE(Logged("Sending queued LB post: Times, 42 \n")) << log_;
  ASSERT_EQ(client_.CallsOf("upload").size(), 1u);
  EXPECT_EQ(client_.CallsOf("upload")[0].board, client_.boards["Times"]);
  EXPECT_EQ(client_.CallsOf("upload")[0].a, 1) << "keep the best score";
  EXPECT_EQ(client_.CallsOf("upload")[0].b, 42) << "rounded half to even";

  // Known now: the next upload goes at once, and nothing more is searched.
  log_.clear();
  // Two uploads are now unanswered, the queued 42 and this 7, which is why the next frame logs a
  // line for both.
  EXPECT_EQ(Lb("steam_upload_score", {S("Times"), R(7)}), 1);
  EXPECT_EQ(client_.CallsOf("upload").size(), 2u);
  // Creating a known leaderboard gives 1 without a further call to the client.
  EXPECT_EQ(Lb("steam_create_leaderboard", {S("Times"), R(1), R(3)}), 1);
  EXPECT_EQ(client_.CallsOf("create").size(), 1u);
  EXPECT_EQ(log_.find("Sending queued"), std::string::npos) << log_;
  client_.AnswerFromModel();
  Frame();
  EXPECT_TRUE(Logged("uploaded score 42 to lb Times\n")) << log_;
  EXPECT_TRUE(Logged("uploaded score 7 to lb Times\n")) << log_;
  EXPECT_EQ(client_.call_results.size(), 0u) << "every finished call let go";
}

// An upload that names a leaderboard nobody made searches it without
// creating; a create while that search runs asks again with create.
TEST_F(SteamBoards, ACreateDuringAPlainSearchAsksAgainWithCreate) {
  StartWith(&client_);
  EXPECT_EQ(Lb("steam_upload_score", {S("Laps"), R(3)}), 1);
  ASSERT_EQ(client_.CallsOf("find").size(), 1u);
  EXPECT_EQ(client_.CallsOf("find")[0].name, "Laps");
  // A running plain search is not enough for a create, since it would not make a missing
  // leaderboard. The repeated create below finds a create already under way and adds no third
  // call.
  EXPECT_EQ(Lb("steam_create_leaderboard", {S("Laps"), R(2), R(1)}), 1);
  ASSERT_EQ(client_.CallsOf("create").size(), 1u);
  EXPECT_EQ(Lb("steam_create_leaderboard", {S("Laps"), R(2), R(1)}), 1);
  EXPECT_EQ(client_.CallsOf("create").size(), 1u);
  // The create's answer comes first and sends the upload; the plain search
  // finds it too and sends nothing more.
  client_.boards["Laps"] = 9;
  // Answered by hand instead of from the model, because the test depends on the create's result
  // being handed over before the plain search's.
  client_.Answer(client_.CallsOf("create")[0].handle, SteamLeaderboardFound{9, true});
  client_.Answer(client_.CallsOf("find")[0].handle, SteamLeaderboardFound{9, true});
  Frame();
  // Exactly one upload: the first result emptied the queue for this name, so the second result,
  // with the same handle 9, has nothing left to send.
  ASSERT_EQ(client_.CallsOf("upload").size(), 1u);
  EXPECT_EQ(client_.CallsOf("upload")[0].board, 9u);
}

// Downloads wait for the handle, go out newest first, and each gives one
// event 69 with its own id; the three built-ins pass their kind and range.
TEST_F(SteamBoards, QueuedDownloadsGoNewestFirstAndEachGivesItsEvent) {
  StartWith(&client_);
  client_.boards["Stars"] = 300;
  // Rows are filed under the handle 300, not under the name, and the user numbers 11 and 12 tie
  // each row to its persona name.
  client_.rows[300] = {BoardRow(11, 1, 900), BoardRow(12, 2, 850)};
  client_.personas = {{11, "Ann"}, {12, "Bo"}};
  struct Case {
    const char* builtin;
    std::vector<GameValue> args;
    int32_t kind, start, end;
  };
  std::vector<Case> cases;
  // The range end 10.5 has to reach the client as the whole number 10.
  cases.push_back({"steam_download_scores", {S("Stars"), R(1), R(10.5)}, 0, 1, 10});
  cases.push_back({"steam_download_scores_around_user", {S("Stars"), R(-3), R(3)}, 1, -3, 3});
  // The friends' built-in takes no range, so its case expects kind 2 with 0 for both ends.
  cases.push_back({"steam_download_friends_scores", {S("Stars")}, 2, 0, 0});
  std::vector<int32_t> ids;
  for (Case& c : cases) {
    // Read before the call, because the download is expected to take exactly this id and give it
    // back.
    const int32_t next = AsyncRequest_NextId();
    ids.push_back(static_cast<int32_t>(Lb(c.builtin, std::move(c.args))));
    EXPECT_EQ(ids.back(), next) << c.builtin;
  }
  EXPECT_EQ(client_.CallsOf("find").size(), 1u) << "one search for the three";
  EXPECT_TRUE(client_.CallsOf("download").empty());
  EXPECT_TRUE(CompleteFinished().empty()) << "nothing finished yet";

  client_.AnswerFromModel();
  Frame();
  const std::vector<FakeCall> sent = client_.CallsOf("download");
  ASSERT_EQ(sent.size(), 3u);
  // Moves forward with each line found, so the log is checked for the order of the three lines and
  // not just for their presence. The ids differ, so no line can match at the previous one's place.
  size_t at = 0;
  for (size_t k = 0; k < 3; ++k) {
    // With three cases, k = 0, 1, 2 picks cases 2, 1, 0: friends first, then around the user, then
    // the plain range.
    const size_t i = 2 - k;  // newest first
    EXPECT_EQ(sent[k].board, 300u);
    EXPECT_EQ(sent[k].a, cases[i].kind);
    EXPECT_EQ(sent[k].b, cases[i].start);
    EXPECT_EQ(sent[k].c, cases[i].end);
    const std::string line = "Sending queued LB get: Stars, " + std::to_string(ids[i]) + ", " +
                             std::to_string(cases[i].kind) + ", " + std::to_string(cases[i].start) + ", " +
                             std::to_string(cases[i].end) + " \n";
    const size_t found = log_.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in\n" << log_;
    at = found;
  }

  // A second round is needed because the downloads were only sent during the first one, when the
  // search was answered.
  client_.AnswerFromModel();
  Frame();
  EXPECT_TRUE(Logged("got scores for lb:Stars 2 entries\n")) << log_;
  const std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 3u);
  // The exact text the game has to parse: a comma follows each row except the last, and nothing
  // follows the closing brace.
  const std::string entries =
      "{\n\"entries\": [\n"
      "{ \"name\":\"Ann\" , \"score\":900 , \"rank\":1 },\n"
      "{ \"name\":\"Bo\" , \"score\":850 , \"rank\":2 }\n"
      "]}";
  // The order in which the requests finish is left open. The ids seen are sorted before the
  // comparison, which relies on ids having been handed out in ascending order.
  std::vector<int32_t> seen;
  for (const Completed& c : done) {
    EXPECT_EQ(c.event, 69);
    seen.push_back(static_cast<int32_t>(c.map.at("id").real));
    EXPECT_EQ(c.map.at("id").real, c.id);
    EXPECT_EQ(c.map.at("status").real, 0);
    EXPECT_EQ(c.map.at("lb_name").text, "Stars");
    EXPECT_EQ(c.map.at("num_entries").real, 2);
    EXPECT_EQ(c.map.at("entries").text, entries);
    // The five keys checked above are the whole map, so a new key has to be added here as well.
    EXPECT_EQ(c.map.size(), 5u);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, ids);
  EXPECT_EQ(AsyncRequest_Count(), 0);
}

TEST_F(SteamBoards, AMissingLeaderboardFailsItsDownloadsAndDropsItsUploads) {
  StartWith(&client_);
  // The download starts the search and the upload after it joins the same one, so a single answer
  // settles both.
  const int32_t id = static_cast<int32_t>(Lb("steam_download_scores", {S("Gone"), R(1), R(5)}));
  EXPECT_EQ(Lb("steam_upload_score", {S("Gone"), R(5)}), 1);
  client_.AnswerFromModel();
  Frame();
  EXPECT_TRUE(Logged("Failed to find leaderboard \"Gone\"\n")) << log_;
  const std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].event, 69);
  EXPECT_EQ(done[0].map.at("id").real, id);
  EXPECT_EQ(done[0].map.at("status").real, -1);
  // After a failure these keys are still present but hold the number 0, even lb_name and entries,
  // which are texts after a success. Status therefore has to be looked at before they are read as
  // text.
  for (const char* key : {"lb_name", "num_entries", "entries"}) {
    EXPECT_FALSE(done[0].map.at(key).is_text) << key;
    EXPECT_EQ(done[0].map.at(key).real, 0) << key;
  }
  EXPECT_TRUE(client_.CallsOf("upload").empty());

  // The entry went with it: the next use searches again, and then finds it.
  client_.boards["Gone"] = 5;
  EXPECT_EQ(Lb("steam_upload_score", {S("Gone"), R(6)}), 1);
  EXPECT_EQ(client_.CallsOf("find").size(), 2u);
  client_.AnswerFromModel();
  Frame();
  ASSERT_EQ(client_.CallsOf("upload").size(), 1u) << "the dropped upload stays dropped";
  EXPECT_EQ(client_.CallsOf("upload")[0].b, 6);
}

// 150 rows give 100; names with quotes and backslashes are escaped.
TEST_F(SteamBoards, ADownloadKeepsAHundredRowsAndEscapesNames) {
  StartWith(&client_);
  client_.boards["Big"] = 40;
  // Row i has user 1000 + i, rank i + 1 and score 5000 - i. The last row kept is i = 99, with rank
  // 100 and score 4901, which the end of the text is compared with below.
  for (int32_t i = 0; i < 150; ++i) client_.rows[40].push_back(BoardRow(1000 + static_cast<uint64_t>(i), i + 1, 5000 - i));
  // Only the first user gets a name; the others have none in the model and appear with an empty
  // one.
  client_.personas[1000] = "Al \"Ace\" \\o/";
  // Creating the leaderboard first makes its handle known, so the download below skips the queue.
  EXPECT_EQ(Lb("steam_create_leaderboard", {S("Big"), R(2), R(1)}), 1);
  client_.AnswerFromModel();
  Frame();
  const int32_t id = static_cast<int32_t>(Lb("steam_download_scores", {S("Big"), R(1), R(150)}));
  ASSERT_EQ(client_.CallsOf("download").size(), 1u) << "the handle is known: sent at once";
  client_.AnswerFromModel();
  Frame();
  EXPECT_TRUE(Logged("got scores for lb:Big 100 entries\n")) << log_;
  const std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map.at("id").real, id);
  EXPECT_EQ(done[0].map.at("num_entries").real, 100);
  const std::string& text = done[0].map.at("entries").text;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. In the text itself each quote gains one backslash and each backslash is doubled, while
  // the slash stays as it is.
  EXPECT_EQ(text.rfind("{\n\"entries\": [\n{ \"name\":\"Al \\\"Ace\\\" \\\\o/\" , \"score\":5000 , \"rank\":1 },\n", 0),
            0u)
      << text.substr(0, 120);
  const std::string last = "{ \"name\":\"\" , \"score\":4901 , \"rank\":100 }\n]}";
  // Guards the subtraction below, which would wrap round if the text were shorter than the
  // expected end.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  size_t rows = 0;
  // Counts the rows in the text itself, so that num_entries and the list cannot disagree
  // unnoticed.
  for (size_t at = text.find("{ \"name\""); at != std::string::npos; at = text.find("{ \"name\"", at + 1)) ++rows;
  EXPECT_EQ(rows, 100u);
}

// An empty leaderboard is a success: status is 0 and entries is a text with an empty list. A
// failed download differs in both, with status -1 and the number 0 for entries.
TEST_F(SteamBoards, ADownloadWithNoRowsClosesTheListAtOnce) {
  StartWith(&client_);
  client_.boards["Empty"] = 3;
  Lb("steam_create_leaderboard", {S("Empty"), R(0), R(0)});
  client_.AnswerFromModel();
  Frame();
  Lb("steam_download_friends_scores", {S("Empty")});
  client_.AnswerFromModel();
  Frame();
  const std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map.at("entries").text, "{\n\"entries\": [\n]}");
  EXPECT_EQ(done[0].map.at("num_entries").real, 0);
  EXPECT_EQ(done[0].map.at("status").real, 0);
}

// Searches and uploads that fail are asked again, each when the next result
// comes; a download that fails reaches the game with status -1.
TEST_F(SteamBoards, FailuresAreRetriedOrReported) {
  StartWith(&client_);
  // Two names give two independent searches, one of each sort: the create asks with create, and
  // the upload to an unknown name asks with find.
  Lb("steam_create_leaderboard", {S("Hard"), R(1), R(2)});
  Lb("steam_upload_score", {S("Soft"), R(1)});
  const FakeCall create = client_.CallsOf("create")[0];
  const FakeCall find = client_.CallsOf("find")[0];
  // The third argument marks the call itself as failed. That is retried, unlike an answer saying
  // there is no such leaderboard, which ends the waiting requests.
  client_.Answer(create.handle, SteamLeaderboardFound{}, true);
  client_.Answer(find.handle, SteamLeaderboardFound{}, true);
  Frame();
  EXPECT_TRUE(Logged("IO Error finding leaderboard \"Hard\" - retrying\n")) << log_;
  EXPECT_TRUE(Logged("IO Error finding leaderboard \"Soft\" - retrying\n")) << log_;
  ASSERT_EQ(client_.CallsOf("create").size(), 2u) << "a create is asked again as a create";
  EXPECT_EQ(client_.CallsOf("create")[1].name, "Hard");
  EXPECT_EQ(client_.CallsOf("create")[1].a, 1);
  EXPECT_EQ(client_.CallsOf("create")[1].b, 2);
  ASSERT_EQ(client_.CallsOf("find").size(), 2u);
  EXPECT_EQ(client_.CallsOf("find")[1].name, "Soft");

  client_.boards["Soft"] = 8;
  client_.AnswerFromModel();
  Frame();
  ASSERT_EQ(client_.CallsOf("upload").size(), 1u);
  const FakeCall up = client_.CallsOf("upload")[0];
  // The cases form one chain, not three separate uploads. Each failure makes the binding send
  // again, and the next case answers that new call, so the uploads grow from 1 to 2 to 3 and the
  // success adds none.
  struct Case {
    bool io;
    bool success;
    const char* line;
  } cases[] = {
      {true, false, "IO Error uploading score 1 to \"Soft\"\nRetrying upload...\n"},
      {false, false, "Failed to upload score 1 to \"Soft\"\nRetrying upload...\n"},
      {false, true, "uploaded score 1 to lb Soft\n"},
  };
  SteamApiCall call = up.handle;
  size_t uploads = 1;
  for (const Case& c : cases) {
    // The whole log is compared per case, so a failed result may log its reason and the retry but
    // nothing else.
    log_.clear();
    client_.Answer(call, SteamScoreUploaded{c.success, 8, 1}, c.io);
    Frame();
    EXPECT_EQ(log_, c.line);
    if (!c.success) {
      // The count is raised inside the assertion, which evaluates its arguments once, so each
      // failure adds exactly one expected upload.
      ASSERT_EQ(client_.CallsOf("upload").size(), ++uploads);
      // Copied by value, so the checks and the handle kept for the next case do not depend on what
      // the client records later.
      const FakeCall again = *client_.LastCall("upload");
      EXPECT_EQ(again.board, 8u);
      EXPECT_EQ(again.a, 1);
      EXPECT_EQ(again.b, 1);
      call = again.handle;
    }
  }
  EXPECT_EQ(client_.CallsOf("upload").size(), uploads) << "no retry after a success";

  // The handle of "Soft" is known by now, so the download is sent within this call and can be
  // answered before any frame has run.
  const int32_t id = static_cast<int32_t>(Lb("steam_download_scores", {S("Soft"), R(1), R(3)}));
  client_.Answer(client_.LastCall("download")->handle, SteamScoresDownloaded{8, 8, 2}, true);
  Frame();
  EXPECT_TRUE(Logged("Download leaderboard scores: IO Failure\n")) << log_;
  const std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map.at("id").real, id);
  EXPECT_EQ(done[0].map.at("status").real, -1);
  EXPECT_EQ(done[0].map.at("num_entries").real, 0);
  EXPECT_EQ(client_.call_results.size(), 0u);
}

// The table holds 31 leaderboards: a 32nd is still searched, but its result
// finds no entry, so what waits for it ends: its download with status -1,
// its upload dropped.
TEST_F(SteamBoards, AThirtySecondLeaderboardIsSearchedButNotKept) {
  StartWith(&client_);
  for (int i = 0; i < 31; ++i) {
    const std::string name = "b" + std::to_string(i);
    // The handles run from 100 for b0 to 130 for b30; the last check of the test relies on the
    // 130.
    client_.boards[name] = 100 + static_cast<uint64_t>(i);
    EXPECT_EQ(SteamLeaderboard_Create(name.c_str(), 0, 0), 1);
  }
  client_.AnswerFromModel();
  Frame();
  client_.boards["extra"] = 500;
  const int32_t id = SteamLeaderboard_Download("extra", 0, 1, 2);
  EXPECT_EQ(SteamLeaderboard_Upload("extra", 9), 1);
  // Two searches instead of one: "extra" has no entry that could show the upload a search is
  // already running, so the upload asks again.
  ASSERT_EQ(client_.CallsOf("find").size(), 2u);
  log_.clear();
  client_.AnswerFromModel();
  Frame();
  EXPECT_TRUE(Logged("ERROR: failed to find entry for leaderboard: extra\n")) << log_;
  EXPECT_TRUE(client_.CallsOf("download").empty());
  EXPECT_TRUE(client_.CallsOf("upload").empty());
  const std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 1u) << "the download does not wait for ever";
  EXPECT_EQ(done[0].map.at("id").real, id);
  EXPECT_EQ(done[0].map.at("status").real, -1);

  // The known ones still work.
  SteamLeaderboard_Upload("b30", 4);
  ASSERT_EQ(client_.CallsOf("upload").size(), 1u);
  EXPECT_EQ(client_.CallsOf("upload")[0].board, 130u);
}

// A store that fails every call: a search and an upload are each tried five
// times in all, then given up; what waited for the search ends.
TEST_F(SteamBoards, RetriesOfAFailingStoreEnd) {
  StartWith(&client_);
  client_.boards["Up"] = 8;
  // "Up" is made known first, so its upload fails as an upload. "Down" is never found, so its
  // download stays behind a failing search.
  Lb("steam_create_leaderboard", {S("Up"), R(1), R(2)});
  client_.AnswerFromModel();
  Frame();
  Lb("steam_upload_score", {S("Up"), R(3)});
  const int32_t id = static_cast<int32_t>(Lb("steam_download_scores", {S("Down"), R(1), R(3)}));
  // Twenty rounds are far more than the five tries need, so a retry that did not stop would show
  // up as a higher count.
  for (int round = 0; round < 20; ++round) {
    for (const char* what : {"find", "upload"}) {
      const FakeCall* last = client_.LastCall(what);
      ASSERT_NE(last, nullptr) << what;
      // A call that already has its answer is left alone. Once the binding stops retrying, the
      // last call stays the same and the remaining rounds answer nothing.
      if (client_.answered.count(last->handle)) continue;
      // Upload failures alternate between I/O errors in even rounds and refused scores in odd
      // ones, so both kinds have to count towards the same five tries.
      if (std::string(what) == "find")
        client_.Answer(last->handle, SteamLeaderboardFound{}, true);
      else
        client_.Answer(last->handle, SteamScoreUploaded{false, 8, 3}, round % 2 == 0);
    }
    Frame();
  }
  EXPECT_EQ(client_.CallsOf("find").size(), 5u);
  EXPECT_EQ(client_.CallsOf("upload").size(), 5u);
  EXPECT_TRUE(Logged("IO Error finding leaderboard \"Down\" - given up\n")) << log_;
  EXPECT_TRUE(Logged("Upload of score 3 to \"Up\" given up\n")) << log_;
  const std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map.at("id").real, id);
  EXPECT_EQ(done[0].map.at("status").real, -1);
  EXPECT_EQ(client_.call_results.size(), 0u);
}

// A call the client gives no handle is never answered: it fails at once as a
// failed result would, keeps no call object, and holds no later request.
TEST_F(SteamBoards, ACallTheClientCannotMakeFailsAtOnce) {
  StartWith(&client_);
  struct Case {
    const char* refused;
    const char* board;
    // A refused search is tried five times, then given up: the upload, made
    // after the download's search was given up, searches again.
    size_t finds;
    // A refused upload leaves the download before it untouched, so that case expects 0.
    double status;  // of the download
    const char* line;
  } cases[] = {
      {"find", "Find", 10, -1, "IO Error finding leaderboard \"Find\" - given up\n"},
      {"download", "Down", 1, -1, "Download leaderboard scores: the download could not be started\n"},
      {"upload", "Up", 1, 0, "Upload of score 7 to \"Up\" could not be sent\n"},
  };
  uint64_t handle = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    // Each case gets a handle of its own: 11, 12 and 13.
    client_.boards[c.board] = ++handle;
    client_.refused = {c.refused};
    log_.clear();
    // No frame runs between these two calls. A refused search goes through all its tries inside
    // the download's call, before the upload is made.
    const int32_t id = SteamLeaderboard_Download(c.board, 0, 1, 2);
    EXPECT_EQ(SteamLeaderboard_Upload(c.board, 7), 1);
    // The first round answers the search and sends what waited for it; the second answers what was
    // sent.
    for (int round = 0; round < 2; ++round) {
      client_.AnswerFromModel();
      Frame();
    }
    EXPECT_TRUE(Logged(c.line)) << log_;
    size_t finds = 0;
    // Counted by name because the client is shared by all cases and still lists the searches of
    // the earlier ones.
    for (const FakeCall& f : client_.CallsOf("find")) finds += f.name == c.board ? 1 : 0;
    EXPECT_EQ(finds, c.finds);
    const std::vector<Completed> done = CompleteFinished();
    ASSERT_EQ(done.size(), 1u) << log_;
    EXPECT_EQ(done[0].map.at("id").real, id);
    EXPECT_EQ(done[0].map.at("status").real, c.status);
    // Looks into the binding's own state, since a leftover call object or queue entry would not
    // show in the results.
    EXPECT_TRUE(Steam_State().calls.empty());
    EXPECT_TRUE(Steam_State().queue.empty());

    // The client can make it again: the board's next requests go through.
    client_.refused.clear();
    const int32_t next = SteamLeaderboard_Download(c.board, 0, 1, 2);
    // Two rounds are needed for "Find", which has to be searched anew; a leaderboard whose handle
    // is known is done after the first.
    for (int round = 0; round < 2; ++round) {
      client_.AnswerFromModel();
      Frame();
    }
    const std::vector<Completed> later = CompleteFinished();
    ASSERT_EQ(later.size(), 1u) << log_;
    EXPECT_EQ(later[0].map.at("id").real, next);
    EXPECT_EQ(later[0].map.at("status").real, 0);
    EXPECT_TRUE(Steam_State().calls.empty());
  }
}

// Names are one leaderboard when their first 128 bytes agree.
TEST_F(SteamBoards, LongNamesAreComparedOverTheirFirst128Bytes) {
  StartWith(&client_);
  const std::string stem(128, 'n');
  // The two names differ only from byte 129 on. The second create therefore meets the first one's
  // search and sends nothing, and the client is given the 128 bytes without the ending.
  EXPECT_EQ(SteamLeaderboard_Create((stem + "one").c_str(), 0, 0), 1);
  EXPECT_EQ(SteamLeaderboard_Create((stem + "two").c_str(), 0, 0), 1);
  ASSERT_EQ(client_.CallsOf("create").size(), 1u);
  EXPECT_EQ(client_.CallsOf("create")[0].name, stem);
  EXPECT_EQ(SteamLeaderboard_Create(stem.substr(0, 127).c_str(), 0, 0), 1);
  EXPECT_EQ(client_.CallsOf("create").size(), 2u) << "127 bytes name another one";
}

// Shut-down drops the waiting requests (their downloads stay unfinished) and
// leaves no registration behind at the client.
TEST_F(SteamBoards, ShutdownLetsGoOfEverything) {
  StartWith(&client_);
  const int32_t id = SteamLeaderboard_Download("Later", 0, 1, 2);
  SteamLeaderboard_Upload("Later", 3);
  // Makes sure something was registered, so that the 0 after the shut-down means something.
  ASSERT_GT(client_.Registrations(), 0u);
  Steam_Shutdown();
  EXPECT_EQ(client_.Registrations(), 0u);
  EXPECT_TRUE(client_.shut);
  client_.boards["Later"] = 1;
  // The search is answered after the shut-down. If the binding still listened, the waiting upload
  // and download would now be sent.
  client_.AnswerFromModel();
  client_.RunCallbacks();  // nothing is registered to hear it
  EXPECT_TRUE(client_.CallsOf("upload").empty());
  EXPECT_TRUE(client_.CallsOf("download").empty());
  EXPECT_TRUE(CompleteFinished().empty());
  EXPECT_NE(AsyncRequest_Find(id), nullptr);
}

// The frame: the platform service's Steam step runs the client's results and
// the asynchronous phase raises the event, then forgets its map and request.
TEST_F(SteamBoards, TheFrameDeliversTheEventAndFreesItsMap) {
  Runner_InstallPlatformService();
  StartWith(&client_);
  client_.boards["F"] = 2;
  SteamLeaderboard_Download("F", 0, 1, 1);
  client_.AnswerFromModel();
  // The first step delivers the search's result and sends the download; the second delivers the
  // scores and finishes the request.
  Services_Platform().ProcessSteam();
  client_.AnswerFromModel();
  Services_Platform().ProcessSteam();
  ASSERT_EQ(AsyncRequest_Count(), 1);
  ASSERT_EQ(AsyncRequest_Head()->state, kAsyncFinished);
  // The request is finished but index 0 holds no map yet, so the same check after the event speaks
  // for the event phase alone.
  ASSERT_FALSE(DS_Maps().Exists(0));
  Event_AsyncPhase();
  EXPECT_EQ(AsyncRequest_Count(), 0);
  EXPECT_FALSE(DS_Maps().Exists(0)) << "the result map outlived its event";
  // Outside an event the map index reads -1, so no stale index stays visible to the game.
  EXPECT_EQ(Event_AsyncLoad(), -1);
}

}  // namespace

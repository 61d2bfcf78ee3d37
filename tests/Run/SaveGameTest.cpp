// Saving and loading the game state: a world saved to a file and to a buffer
// comes back whole in a fresh process; the load waits for the next frame's
// start; the queue's rules; physics rooms refuse the save.
#include <cstdlib>

#include "File/FileLocations.h"
#include "Physics/PhysicsService.h"
#include "SaveGameWorld.h"

namespace {

using savegame::SaveGameWorld;
using Lines = std::vector<std::string>;

class SaveGame : public SaveGameWorld {};

// Calls a built-in by name with real or text arguments; its real result.
double CallBuiltin(const char* name, std::vector<GameValue> args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  std::vector<GameValue*> pointers;
  for (GameValue& v : args) pointers.push_back(&v);
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(args.size()), pointers.data());
  const double real = result.IsReal() ? result.real : 0.0;
  Value_Free(&result);
  for (GameValue& v : args) Value_Free(&v);
  return real;
}

GameValue R(double d) { return Value_Real(d); }
GameValue S(const char* text) { return Value_String(text); }

TEST_F(SaveGame, FileAndBufferSavesComeBackWholeInAFreshProcess) {
  StartGame();
  BuildWorld();
  const std::string before = Dump();
  // The world is what the test meant to build.
  ASSERT_EQ(Room_CurrentIndex(), 1);
  ASSERT_NE(Room_Live(0), nullptr) << "roomA is persistent";
  ASSERT_EQ(Room_Current()->deactivated.count, 1);
  ASSERT_NE(before.find("\"two\""), std::string::npos) << before;

  EXPECT_EQ(CallBuiltin("game_save", {S("saves/slot1.sav")}), -1);
  const double b = CallBuiltin("buffer_create", {R(16), R(eBuffer_Grow), R(1)});
  EXPECT_EQ(CallBuiltin("game_save_buffer", {R(b)}), -1);
  const std::vector<uint8_t> bytes = Written(*Buffer_Get(static_cast<int32_t>(b)));
  const std::string file = testutil::ReadFile(File_SavePath("saves/slot1.sav"));
  ASSERT_EQ(file, std::string(bytes.begin(), bytes.end())) << "the file and the buffer hold the same stream";
  EXPECT_EQ(Dump(), before) << "saving changes nothing";

  struct Case {
    const char* name;
    bool from_file;
  } cases[] = {{"file", true}, {"buffer", false}};
  for (const Case& c : cases) {
    FreshProcess();
    ASSERT_EQ(Room_CurrentIndex(), 0) << c.name;
    if (c.from_file) {
      EXPECT_EQ(CallBuiltin("game_load", {S("saves/slot1.sav")}), -1);
    } else {
      const int32_t index = Buffer_Add(BufferOf(bytes));
      EXPECT_EQ(CallBuiltin("game_load_buffer", {R(index)}), -1);
    }
    EXPECT_NE(Game_QueuedLoad(), -1) << c.name;
    EXPECT_EQ(Room_CurrentIndex(), 0) << c.name << ": nothing loads before the next frame";
    Services_Platform().ProcessGameLoad();
    EXPECT_EQ(Game_QueuedLoad(), -1) << c.name;
    EXPECT_EQ(Game_FileLoadBuffer(), -1) << c.name << ": the file's buffer is deleted after the load";
    EXPECT_EQ(Dump(), before) << c.name << "\n" << log_;

    // The kept room comes back with its own instances and no room start event.
    frameworld::Trace().clear();
    ChangeRoom(0);
    Instance* first = Instance_Find(100001);
    ASSERT_NE(first, nullptr) << c.name;
    EXPECT_EQ(RunText(100001, "global.check = string(arr[1]) + string(grid[1, 2]) + string(x) + \"/\" + "
                              "string(global.arr2[3]);"),
              "");
    VarNode* check = Variable_Global_List()->Find(Code_Variable_Lookup("check"));
    ASSERT_NE(check, nullptr) << c.name;
    EXPECT_EQ(check->value.Text(), std::string("twocell11/7")) << c.name;
    EXPECT_EQ(frameworld::Trace(), Lines({"A.roomend 100003", "P.roomend 100002", "A.roomstart 100011",
                                          "A.roomstart 100001", "P.roomstart 100002"}))
        << c.name;
  }
}

// A load queued in a frame replaces the world at the start of the next frame,
// before any of that frame's events: the saved room's instances run them.
TEST_F(SaveGame, LoadHappensAtTheStartOfTheNextFrame) {
  StartGame();
  RunText(100001, "global.b = buffer_create(64, 1, 1); game_save_buffer(global.b); score = 10;");
  ChangeRoom(1);
  // A load reads from the buffer's position.
  RunText(100003, "score = 20; buffer_seek(global.b, 0, 0); game_load_buffer(global.b);");
  EXPECT_EQ(Run_Values().score, 20) << "the load waits";
  EXPECT_EQ(Room_CurrentIndex(), 1);
  frameworld::Trace().clear();
  Run_Frame();
  EXPECT_EQ(Run_Values().score, 0) << "the saved score\n" << log_;
  EXPECT_EQ(Room_CurrentIndex(), 0);
  EXPECT_EQ(frameworld::Trace(), Lines({"A.begin 100001", "A.step 100001", "A.end 100001"}));
  frameworld::Trace().clear();
  Run_Frame();
  EXPECT_EQ(frameworld::Trace(), Lines({"A.begin 100001", "A.step 100001", "A.end 100001"}))
      << "a load runs once";
}

TEST_F(SaveGame, QueueRules) {
  StartGame();
  // Two buffers saved with different scores.
  RunText(100001,
          "score = 1; b1 = buffer_create(64, 1, 1); game_save_buffer(b1);"
          "score = 2; b2 = buffer_create(64, 1, 1); game_save_buffer(b2); game_save(\"two.sav\");"
          "score = 3;");
  struct Case {
    const char* name;
    const char* script;
    int32_t score_after;  // after the next frame's start
    const char* log;      // a line the runner logs, or ""
  } cases[] = {
      {"the second of two buffers wins", "game_load_buffer(b1); game_load_buffer(b2);", 2, ""},
      {"a buffer after a file load is refused", "game_load(\"two.sav\"); game_load_buffer(b1);", 2,
       "WARNING: Load game being ignored due to load game already queued\n"},
      {"a second file load is refused", "game_load(\"two.sav\"); game_load(\"two.sav\");", 2,
       "WARNING: Load game being ignored due to load game already queued\n"},
      {"a file after a buffer replaces it", "game_load_buffer(b1); game_load(\"two.sav\");", 2, ""},
      {"no such buffer", "game_load_buffer(77);", 3, "WARNING: No buffer available for 77\n"},
      {"a missing file", "game_load(\"none.sav\");", 3, "WARNING: Game load failed, none.sav not found\n"},
      {"a name outside the save area", "game_load(\"../../x.sav\");", 3,
       "WARNING: Game load failed, ../../x.sav not found\n"},
      {"wrong argument kinds do nothing", "game_load(3); game_load_buffer(\"b1\"); game_save_buffer(\"x\");", 3,
       ""},
      // Last: b1 is gone afterwards.
      {"a buffer deleted before the frame", "game_load_buffer(b1); buffer_delete(b1);", 3,
       "WARNING: No buffer available for "},
  };
  for (const Case& c : cases) {
    Run_Values().score = 3;
    const size_t from = log_.size();
    RunText(100001, std::string("buffer_seek(b1, 0, 0); buffer_seek(b2, 0, 0);") + c.script);
    Services_Platform().ProcessGameLoad();
    const std::string logged = log_.substr(from);
    EXPECT_NE(logged.find(c.log), std::string::npos) << c.name << ": " << logged;
    EXPECT_EQ(Run_Values().score, c.score_after) << c.name;
    EXPECT_EQ(Game_QueuedLoad(), -1) << c.name;
    EXPECT_EQ(Game_FileLoadBuffer(), -1) << c.name;
  }
}

// The pending room change -300 loads the game of the last load request: the
// file is read again and loaded at the start of the frame after.
TEST_F(SaveGame, PendingLoadChangeLoadsTheLastRequest) {
  StartGame();
  RunText(100001, "score = 5; game_save(\"last.sav\"); game_load(\"last.sav\"); score = 6;");
  Services_Platform().ProcessGameLoad();
  EXPECT_EQ(Run_Values().score, 5);
  Run_Values().score = 7;
  Run_Flags().new_room = ROOM_CHANGE_LOAD_GAME;
  ASSERT_TRUE(Run_HandleRoomChange());
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_NONE);
  EXPECT_NE(Game_FileLoadBuffer(), -1) << "queued again";
  EXPECT_EQ(Run_Values().score, 7);
  Services_Platform().ProcessGameLoad();
  EXPECT_EQ(Run_Values().score, 5);
}

// A save made inside a phase may hold an activation change the phase has not
// applied yet: the loaded instance goes to the list its flag names.
TEST_F(SaveGame, PendingDeactivationLandsInTheDeactivatedList) {
  StartGame();
  RunText(100001, "instance_deactivate_object(id);");
  ASSERT_EQ(Instance_Find(100001)->deactivated, 1);
  ASSERT_EQ(Room_Current()->active.count, 2) << "not applied yet";
  const std::vector<uint8_t> saved = SavedBytes();
  std::unique_ptr<Buffer_Standard> buffer(BufferOf(saved));
  ASSERT_TRUE(Game_LoadFromBuffer(buffer.get())) << log_;
  EXPECT_EQ(Room_Current()->active.count, 1);
  ASSERT_EQ(Room_Current()->deactivated.count, 1);
  EXPECT_EQ(Room_Current()->deactivated.head->id, 100001);
  EXPECT_EQ(Instance_Find(100001), Room_Current()->deactivated.head);
  int reached = 0;
  Instance_ObjectTable().VisitInstances(0, [&](Instance*) {
    ++reached;
    return true;
  });
  EXPECT_EQ(reached, 0) << "a deactivated instance is in no object's list";
}

TEST_F(SaveGame, NullAndEmptyCaptionsAndTileIdsSurvive) {
  StartGame();
  // The score captions too: a real leaves none, an empty text stays a text.
  RunText(100001, "caption_score = 0; caption_lives = \"\";");
  Room_Current()->SetCaption(nullptr);
  CRoom* room = Room_Current();
  ASSERT_FALSE(room->has_caption);
  const int32_t tile = room->AddTile(RoomTile{});
  const int32_t stored_id = room->Tile(tile)->id;
  const std::vector<uint8_t> saved = SavedBytes();
  Room_Current()->SetCaption("changed");
  RunText(100001, "caption_score = \"a\"; caption_lives = \"b\"; caption_health = 1;");
  std::unique_ptr<Buffer_Standard> buffer(BufferOf(saved));
  ASSERT_TRUE(Game_LoadFromBuffer(buffer.get())) << log_;
  room = Room_Current();
  EXPECT_FALSE(room->has_caption) << "a null caption stays null";
  const RunValues& run = Run_Values();
  EXPECT_FALSE(run.caption_score.has_value()) << "a null score caption stays null";
  EXPECT_EQ(run.caption_lives, std::optional<std::string>("")) << "an empty one stays empty";
  EXPECT_EQ(run.caption_health, std::optional<std::string>("Health: "));
  ASSERT_GE(room->FindTile(stored_id), 0);
  const int32_t next = room->AddTile(RoomTile{});
  EXPECT_EQ(room->Tile(next)->id, stored_id + 1) << "the next tile takes the id after the stored last one";

  room->SetCaption("");
  const std::vector<uint8_t> empty = SavedBytes();
  std::unique_ptr<Buffer_Standard> again(BufferOf(empty));
  ASSERT_TRUE(Game_LoadFromBuffer(again.get()));
  EXPECT_TRUE(Room_Current()->has_caption) << "an empty caption stays a caption";
  EXPECT_EQ(Room_Current()->caption, "");
}

// The action library's save and load are the game's own: the file holds the
// same stream as game_save writes, and the load comes back at the next frame's start.
TEST_F(SaveGame, ActionsSaveAndLoadTheGame) {
  StartGame();
  BuildWorld();
  const std::string before = Dump();
  RunText(100003, "action_save_game(\"act.sav\"); game_save(\"plain.sav\");");
  const std::string saved = testutil::ReadFile(File_SavePath("act.sav"));
  ASSERT_FALSE(saved.empty()) << log_;
  EXPECT_EQ(saved, testutil::ReadFile(File_SavePath("plain.sav")));

  FreshProcess();
  ASSERT_EQ(Room_CurrentIndex(), 0);
  RunText(100001, "action_load_game(\"act.sav\"); score = 99;");
  EXPECT_EQ(Run_Values().score, 99) << "nothing loads before the next frame";
  Services_Platform().ProcessGameLoad();
  EXPECT_EQ(Dump(), before) << log_;

  const std::string logged = RunText(Room_Current()->active.head->id, "action_save_game(\"../outside.sav\");");
  EXPECT_NE(logged.find("Game save failed"), std::string::npos) << "a name outside the save area is refused: " << logged;
}

TEST_F(SaveGame, SaveFailuresAreReported) {
  StartGame();
  const std::string logged = RunText(100001, "game_save(\"../outside.sav\");");
  EXPECT_NE(logged.find("WARNING: Game save failed, ../outside.sav could not be written"), std::string::npos)
      << logged;
  EXPECT_FALSE(Game_SaveBuffer(12345));
}

// The layout check (check_savegame.py) runs this case with SAVEGAME_SAMPLE set
// to the file it reads; without it the sample goes to the test's own area.
TEST_F(SaveGame, SampleForTheLayoutCheck) {
  StartGame();
  BuildWorld();
  const char* target = std::getenv("SAVEGAME_SAMPLE");
  const std::vector<uint8_t> bytes = SavedBytes();
  const std::string path = target ? std::string(target) : root_.File("sample.sav");
  testutil::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(testutil::ReadFile(path).size(), bytes.size());
  std::unique_ptr<Buffer_Standard> buffer(BufferOf(bytes));
  EXPECT_TRUE(Game_LoadFromBuffer(buffer.get()));
}

}  // namespace

namespace {

// A room with a physics world cannot be saved: the save reports the aborting
// error (the game ends after the frame) and still writes the record whole.
TEST_F(SaveGame, PhysicsRoomReportsTheAbortingError) {
  std::string game = savegame::kSaveGame;
  const std::string room_b = "{\"name\": \"roomB\", \"speed\": 60,";
  game.replace(game.find(room_b), room_b.size(), "{\"name\": \"roomB\", \"speed\": 60, \"physics\": 1,");
  Code_Constant_Init();
  Physics_Install();
  Load(game.c_str());
  ASSERT_TRUE(Run_Start()) << log_;
  ChangeRoom(1);
  ASSERT_NE(Room_Current()->world, nullptr) << "the room has its physics world";
  Error_State().occurred = false;
  const std::vector<uint8_t> bytes = SavedBytes();
  EXPECT_NE(log_.find("ERROR: game_save unavailable for rooms using physics"), std::string::npos) << log_;
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
  Run_Flags().new_room = ROOM_CHANGE_NONE;
  std::unique_ptr<Buffer_Standard> buffer(BufferOf(bytes));
  EXPECT_TRUE(Game_LoadFromBuffer(buffer.get())) << "the record is whole";
  EXPECT_EQ(Room_Current()->world, nullptr) << "a loaded room has no physics world";
}

}  // namespace

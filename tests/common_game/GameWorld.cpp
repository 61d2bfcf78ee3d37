#include "GameWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "../Graphics/GraphicsTestUtil.h"
#include "Base/Console.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "GameCode.h"
#include "GameResources.h"
#include "Graphics/GraphicsService.h"
#include "Room/RoomLive.h"
#include "Room/FrameLoop.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Runner/HostServices.h"
#include "Runner/StartUp.h"
#include "Services/Graphics.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "code/GameRuntime.h"

namespace gameworld {

namespace {

// A world drawing through a recording device makes no page ahead of its
// first draw unless asked: a test shows a few rooms, and a page it draws is
// made then. Making every page ahead would decode all of them in every test.
class RecordingGraphics : public GraphicsService {
 public:
  RecordingGraphics(IDisplayHost* host, bool pages_ahead) : GraphicsService(host), pages_ahead_(pages_ahead) {}
  void MakePagesAhead() override {
    if (pages_ahead_) GraphicsService::MakePagesAhead();
  }

 private:
  bool pages_ahead_;
};

}  // namespace

std::string ContainerPath() { return testutil::BuildDir() + "/game/tindral.win"; }

GameWorld::GameWorld() {
  Console_SetEcho(false);
  Console_SetCapture(&log_);
  setenv("XDG_DATA_HOME", save_.path().c_str(), 1);
  mkdir(SaveDir().c_str(), 0700);
}

GameWorld::~GameWorld() {
  if (graphics_) {
    graphics_->Release();
    Services_SetGraphics(&GraphicsService_Instance());
  }
  Console_SetCapture(nullptr);
  unsetenv("XDG_DATA_HOME");
}

void GameWorld::WriteSaveFile(const std::string& name, const std::string& bytes) {
  testutil::WriteFile(SaveFile(name), bytes);
}

bool GameWorld::Start(const std::vector<std::string>& extra) {
  NativeCode_SetTable(GameCode_Table());
  GameCode_Install();
  std::vector<std::string> tokens = {"runner", "-game", ContainerPath()};
  tokens.insert(tokens.end(), extra.begin(), extra.end());
  Runner_ParseArguments(tokens);
  Runner_InstallHostServices();
  if (!host_ && !window_) {
    // The desktop of SDL's offscreen driver, and the window the executable
    // opens on it (the game's size clamped to the desktop): the pointer then
    // maps to the room as in the executable.
    recording_ = std::make_unique<RecordingHost>();
    recording_->desk_w = recording_->client_w = 1024;
    recording_->desk_h = recording_->client_h = 768;
    // Nothing reads its pixels back: its texture pages are never filled.
    recording_->keep_pixels = false;
    host_ = recording_.get();
  }
  if (host_) {
    graphics_ = std::make_unique<RecordingGraphics>(host_, pages_ahead_);
    Services_SetGraphics(graphics_.get());
  }
  Runner_DeclareServices(Services_AllOptional());
  return Runner_Init() && Runner_StartUp();
}

bool GameWorld::GotoRoom(int32_t room) {
  Run_GotoRoom(room);
  return Run_HandleRoomChange() && Room_CurrentIndex() == room;
}

void GameWorld::Frames(int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    Run_Frame();
    Run_HandleRoomChange();
    if (recording_ && recording_->device) {
      recording_->device->calls.clear();
      recording_->device->draws.clear();
    }
    for (Series& s : traces_) s.values.push_back(s.value());
  }
}

void GameWorld::Trace(const std::string& name, std::function<double()> value) {
  traces_.push_back({name, std::move(value), {}});
}

const std::vector<double>& GameWorld::Traced(const std::string& name) const {
  static const std::vector<double> none;
  for (const Series& s : traces_)
    if (s.name == name) return s.values;
  return none;
}

Instance* GameWorld::Create(int32_t object, double x, double y) {
  double id = tdl::CallR(bf::instance_create, nullptr, nullptr, {x, y, object});
  return Services_World().FindInstance(tdl::Int(id));
}

Instance* GameWorld::Spare(double x, double y) { return Create(gameres::object::objSpare, x, y); }

int32_t GameWorld::CurrentRoom() const { return Room_CurrentIndex(); }

GameValue CallBuiltin(const char* name, std::initializer_list<GameValue> args) {
  GameValue result = Value_Real(0);
  int32_t id = -1;
  if (!Function_Find(name, &id)) return result;
  std::vector<GameValue*> pointers;
  for (const GameValue& a : args) pointers.push_back(const_cast<GameValue*>(&a));
  Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(pointers.size()), pointers.data());
  return result;
}

}  // namespace gameworld

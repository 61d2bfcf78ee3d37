// The game's world in process, for tests: the runner's libraries and the game's
// compiled code, loaded from the game's container with a save area of the test's
// own, started through the first room's start-up, then driven frame by frame.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/Value.h"
#include "TestUtil.h"

struct Instance;
class IDisplayHost;
class RecordingHost;
class GraphicsService;

namespace gameworld {

class GameWorld {
 public:
  GameWorld();
  ~GameWorld();

  // The save area's folder (created before the start) and a file in it.
  std::string SaveDir() const { return save_.path() + "/Tindral"; }
  std::string SaveFile(const std::string& name) const { return SaveDir() + "/" + name; }
  // Draws through the given display host (a recording one) instead of the
  // window's; set before Start.
  void UseDisplayHost(IDisplayHost* host) { host_ = host; }
  // Draws on the window through the GL device, as the game does: for the tests
  // that look at the picture; set before Start. Without it (and without a host
  // of the test's) the world draws through a recording device of its own, which
  // rasterises nothing, keeps no pixels and forgets each frame's records.
  void UseWindow() { window_ = true; }
  // Makes texture pages ahead of their first draw once a frame, as the
  // executable does, also when drawing through a host of the test's (whose
  // device, when it keeps pixels, then decodes the pages in the background);
  // set before Start.
  void MakePagesAhead() { pages_ahead_ = true; }
  // Puts a file into the save area before Start.
  void WriteSaveFile(const std::string& name, const std::string& bytes);

  // Loads the container and starts the game: the first room's start-up runs.
  // Extra command-line tokens follow the game file ("-playback", FILE ...).
  bool Start(const std::vector<std::string>& extra = {});
  // Changes to room r as the room commands do, at once.
  bool GotoRoom(int32_t room);
  // Runs n frames, acting on room changes after each; with a trace, the traced
  // values are recorded after every frame.
  void Frames(int32_t n);
  // Records the value after every frame under the given name.
  void Trace(const std::string& name, std::function<double()> value);
  const std::vector<double>& Traced(const std::string& name) const;

  // A bare instance of an object without events, for running scripts on.
  Instance* Spare(double x = 0, double y = 0);
  // An instance of the object, created as instance_create does.
  Instance* Create(int32_t object, double x = 0, double y = 0);
  int32_t CurrentRoom() const;
  const std::string& Log() const { return log_; }

 private:
  testutil::TempDir save_;
  std::string log_;
  IDisplayHost* host_ = nullptr;
  bool window_ = false;
  bool pages_ahead_ = false;
  std::unique_ptr<RecordingHost> recording_;
  std::unique_ptr<GraphicsService> graphics_;
  struct Series {
    std::string name;
    std::function<double()> value;
    std::vector<double> values;
  };
  std::vector<Series> traces_;
};

// A registered built-in called by name (real 0 when none has the name); the
// caller frees a string result.
GameValue CallBuiltin(const char* name, std::initializer_list<GameValue> args);

// The game's container in the build folder.
std::string ContainerPath();

}  // namespace gameworld

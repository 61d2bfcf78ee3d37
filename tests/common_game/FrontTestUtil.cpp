// Shared helpers of the front's tests.
#include "FrontTestUtil.h"

#include "IO/IO.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"

namespace fronttest {

// Calls the script built-in draw_enable_drawevent with 0; the result is the caller's to free.
void StepsOnly() {
  GameValue off = Value_Real(0);
  GameValue result = gameworld::CallBuiltin("draw_enable_drawevent", {off});
  Value_Free(&result);
}

// The frame runs between down and up, so the game has one frame with the key held. The release is
// seen by whatever frame the caller runs next.
void PressKey(gameworld::GameWorld& world, int32_t key) {
  IO_OnKeyDown(key, 0, false);
  world.Frames(1);
  IO_OnKeyUp(key, 0);
}

// As with PressKey, the release comes after the frame, and no further frame is run here.
void Click(gameworld::GameWorld& world, int32_t button) {
  IO_OnMouseDown(button, 0, 0);
  world.Frames(1);
  IO_OnMouseUp(button, 0, 0);
}

void MoveMouse(int32_t x, int32_t y) { IO_OnMouseMove(x, y); }

// Counts from 1: a change during the third frame returns 3. The result is -1 when `limit` frames
// pass without one, and a limit of 0 runs no frame.
int32_t FramesUntilRoomChange(gameworld::GameWorld& world, int32_t limit) {
  int32_t from = world.CurrentRoom();
  for (int32_t n = 1; n <= limit; ++n) {
    world.Frames(1);
    if (world.CurrentRoom() != from) return n;
  }
  return -1;
}

Instance* First(int32_t object) { return tdl::FindLive(object); }

int32_t CountOf(int32_t object) { return static_cast<int32_t>(tdl::LiveIds(object).size()); }

// The two markers let a failed comparison show whether the instance was missing or the variable
// held no string.
std::string TextOf(int32_t object, int32_t var) {
  Instance* inst = First(object);
  if (!inst) return "<none>";
  const GameValue* cell = tdl::Slot(inst, var);
  return cell->IsString() ? cell->Text() : "<real>";
}

std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
  int status = -1;
  // ConfigParser.read skips a file it cannot open, so a missing file, section or key each give
  // "-".
  std::string out = testutil::RunCommand(
      "/usr/bin/python3 -c \"import sys, configparser; c = configparser.ConfigParser(); c.read(sys.argv[1]); "
      "print(c.get(sys.argv[2], sys.argv[3], fallback='-'))\" " +
          file + " " + section + " " + key,
      &status);
  // RunCommand collects standard output alone; Python's error text goes to the test's own standard
  // error.
  if (status != 0) return "python failed: " + out;
  // Drops the newline that print adds.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string IniSections(const std::string& file) {
  int status = -1;
  // Sections [a] and [b] give "a,b", in file order; a missing file gives an empty text.
  std::string out = testutil::RunCommand(
      "/usr/bin/python3 -c \"import sys, configparser; c = configparser.ConfigParser(); c.read(sys.argv[1]); "
      "print(','.join(c.sections()))\" " +
          file,
      &status);
  if (status != 0) return "python failed: " + out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// inner_ is taken before this object becomes the host. The destructor puts it back, so nested
// objects must end in reverse order, and the earlier host must outlive this one.
DesktopOfSize::DesktopOfSize(int32_t w, int32_t h) : inner_(&Display_Host()), w_(w), h_(h) { Display_SetHost(this); }
DesktopOfSize::~DesktopOfSize() { Display_SetHost(inner_); }

bool DesktopOfSize::DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) {
  // The inner host answers first and its values are then overwritten. `hz` and `bits` may be null,
  // `w` and `h` may not.
  if (inner_) inner_->DesktopMode(w, h, hz, bits);
  *w = w_;
  *h = h_;
  if (hz) *hz = 60;
  if (bits) *bits = 32;
  return true;
}

}  // namespace fronttest

// A small world for the object, event and time line tests: containers from the
// writer library, a table of compiled handlers that record what ran, instances
// in the room list, and fake sprites and input.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/EventNames.h"
#include "Core/NativeCode.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "Services/Input.h"
#include "Services/Platform.h"
#include "Services/Sprites.h"
#include "Services/World.h"
#include "TimeLine/TimeLine.h"
#include "libcontainer/ContainerWriter.h"

namespace eventtest {

// ---- Handlers: code index n runs Handler<n>, which records a line and then runs
// the test's action for n, when there is one.
constexpr int kHandlers = 24;

// A static local of an inline function is one object for the whole program, so handlers and tests
// share the same trace. Since it outlives each test, the fixture clears it.
inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}
// Returns the first of kHandlers slots; an index must lie in 0 to 23.
inline std::function<void(Instance*, Instance*)>* Actions() {
  static std::function<void(Instance*, Instance*)> actions[kHandlers];
  return actions;
}

// Reads the event context at the moment of the call, so the line shows what a handler would see. A
// typical line is "h1 self=100001 other=100001 ev=3,0 obj=0", with -1 in place of a null instance.
// Events and Selves parse this format, so change them together.
inline std::string Line(int n, Instance* self, Instance* other) {
  const ErrorEventContext& ctx = Error_EventContext();
  return "h" + std::to_string(n) + " self=" + std::to_string(self ? self->id : -1) +
         " other=" + std::to_string(other ? other->id : -1) + " ev=" + std::to_string(ctx.event_kind) + "," +
         std::to_string(ctx.event_number) + " obj=" + std::to_string(ctx.object_index);
}

template <int N>
void Handler(Instance* self, Instance* other) {
  // Records before acting, so an event raised by the action appears after the one that caused it.
  Trace().push_back(Line(N, self, other));
  // An empty std::function throws when called, hence the check.
  if (Actions()[N]) Actions()[N](self, other);
}

template <int... N>
const NativeCodeEntry* MakeEntries(std::integer_sequence<int, N...>) {
  // Static, and declared before the entries, because each entry keeps a pointer into one of these
  // strings.
  static const std::string names[] = {("gml_test_" + std::to_string(N))...};
  // The sequence runs from 0 upwards, so entry n holds Handler<n> and its position is the code
  // index used in the descriptions.
  static const NativeCodeEntry entries[] = {{names[N].c_str(), Handler<N>, nullptr}...};
  return entries;
}

inline NativeCodeTable HandlerTable() {
  NativeCodeTable t;
  t.entries = MakeEntries(std::make_integer_sequence<int, kHandlers>());
  t.count = kHandlers;
  t.compiled = true;
  return t;
}

// ---- Containers -------------------------------------------------------------------

inline std::vector<uint8_t> Build(const std::string& json) {
  std::vector<uint8_t> bytes;
  std::string error;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
  // do. After a failure the caller gets whatever bytes were written.
  EXPECT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
  return bytes;
}

// The chunk with this tag (tag left empty when there is none).
inline ChunkView FindChunk(const std::vector<uint8_t>& bytes, const char* tag) {
  ChunkView out;
  // Starts after the 8-byte header of the outer chunk. Each chunk is a 4-byte tag, a 4-byte size
  // and the data, so the loop goes on only while a full header fits.
  for (size_t pos = 8; pos + 8 <= bytes.size();) {
    uint32_t size;
    std::memcpy(&size, &bytes[pos + 4], 4);
    if (std::memcmp(&bytes[pos], tag, 4) == 0) {
      std::memcpy(out.tag, tag, 4);
      // The offset counts from the start of the buffer and points at the data, past the chunk's
      // own header.
      out.offset = static_cast<uint32_t>(pos + 8);
      out.size = size;
      return out;
    }
    // Adding in 64 bits keeps a size close to the 32-bit limit from wrapping round and sending the
    // walk backwards.
    pos += 8 + uint64_t{size};
  }
  return out;
}

// ---- Fakes --------------------------------------------------------------------

// Sprite k exists for k in [0, count) as a (size x size) box, origin 0, one frame.
class FakeSprites final : public NullSpriteService {
 public:
  int32_t count = 1;
  int32_t size = 16;
  bool Info(int32_t sprite, SpriteMaskInfo* out) override {
    if (sprite < 0 || sprite >= count) return false;
    out->bbox_left = out->bbox_top = 0;
    // The box edges are inclusive: size 16 gives 0..15, so an instance at 10 covers 10..25.
    out->bbox_right = out->bbox_bottom = size - 1;
    out->xorigin = out->yorigin = 0;
    out->width = out->height = size;
    out->frames = 1;
    out->precise = false;
    return true;
  }
  // Each shape test says yes, so nothing in these tests turns on the pixels of a sprite.
  bool PointCollision(int32_t, const SpritePose&, int32_t, int32_t) override { return true; }
  bool RectangleCollision(int32_t, const SpritePose&, const IntRect&) override { return true; }
  bool EllipseCollision(int32_t, const SpritePose&, const IntRect&) override { return true; }
  bool LineCollision(int32_t, const SpritePose&, int32_t, int32_t, int32_t, int32_t) override { return true; }
  bool PreciseCollision(int32_t, const SpritePose&, int32_t, const SpritePose&) override { return true; }
};

class FakeInput final : public NullInputService {
 public:
  bool held[256] = {}, pressed[256] = {}, released[256] = {};
  // Buttons are numbered 1 to 3, so element 0 is never read.
  bool mouse_held[4] = {}, mouse_pressed[4] = {}, mouse_released[4] = {};
  bool wheel_up = false, wheel_down = false, visible = true;
  float mx = 0, my = 0;
  bool joy_ok[2] = {false, false};
  JoystickState joy[2];

  bool KeyHeld(int32_t k) const override { return k >= 0 && k < 256 && held[k]; }
  bool KeyPressed(int32_t k) const override { return k >= 0 && k < 256 && pressed[k]; }
  bool KeyReleased(int32_t k) const override { return k >= 0 && k < 256 && released[k]; }
  bool MouseHeld(int32_t b) const override { return b >= 1 && b <= 3 && mouse_held[b]; }
  bool MousePressed(int32_t b) const override { return b >= 1 && b <= 3 && mouse_pressed[b]; }
  bool MouseReleased(int32_t b) const override { return b >= 1 && b <= 3 && mouse_released[b]; }
  bool WheelUp() const override { return wheel_up; }
  bool WheelDown() const override { return wheel_down; }
  bool WindowVisible() const override { return visible; }
  float MouseRoomX() const override { return mx; }
  float MouseRoomY() const override { return my; }
  bool ReadJoystick(int32_t j, JoystickState* out) const override {
    // A failed read leaves the caller's state untouched.
    if (j < 0 || j > 1 || !joy_ok[j]) return false;
    *out = joy[j];
    return true;
  }
};

class FakeRoom final : public NullWorldService {
 public:
  bool present = true;
  int32_t width = 100, height = 100;
  bool views_enabled = false;
  WorldView views[8];
  std::vector<Instance*> advanced;
  // Called as each instance follows its path (null: nothing more).
  std::function<void(Instance*)> on_advance;
  // The sizes are written even when there is no room; only the return value tells the caller
  // whether to use them.
  bool RoomSize(int32_t* w, int32_t* h, bool* v) const override {
    *w = width;
    *h = height;
    *v = views_enabled;
    return present;
  }
  // An index outside 0 to 7 gives a default view.
  WorldView View(int32_t v) const override { return v >= 0 && v < 8 ? views[v] : WorldView(); }
  bool AdvancePath(Instance* inst) const override {
    // The interface method is const, so the cast is needed to record the call. The instance is
    // listed before the callback runs.
    const_cast<FakeRoom*>(this)->advanced.push_back(inst);
    if (on_advance) on_advance(inst);
    return false;
  }
};

// ---- The fixture ------------------------------------------------------------------

class EventWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    // Empties the slots left by other tests, as the actions are global.
    for (int i = 0; i < kHandlers; ++i) Actions()[i] = nullptr;
    NativeCode_SetTable(HandlerTable());
    Object_InstallLoader();
    TimeLine_InstallLoader();
    Services_SetSprites(&sprites_);
    Event_Reset();
    Services_SetInput(&input_);
    Services_SetWorld(&room_);
    Error_Reset();
    // Keeps an error raised on purpose from opening a dialog and halting the run.
    Error_State().dialog_enabled = false;
    Run_Flags() = RunFlags();
    ProcessMessages();
    Console_SetEcho(false);
    // Console text goes to log_, where tests look for error messages.
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    // Instances go before Object_FreeAll, while the objects whose lists they belong to still
    // exist.
    for (Instance* inst : made_) {
      Instance_RoomList().Remove(inst);
      delete inst;
    }
    made_.clear();
    Object_FreeAll();
    TimeLine_Clear();
    Event_Reset();
    // The fakes are members of this fixture, so the services must let go of them before it is
    // destroyed.
    Services_SetWorld(nullptr);
    Services_SetInput(nullptr);
    Services_SetPlatform(nullptr);
    Services_SetSprites(nullptr);
    NativeCode_SetTable(NativeCodeTable());
    // The capture points at log_, a member as well, and has to end here.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    Error_Reset();
    Run_Flags() = RunFlags();
    ProcessMessages();
    // Actions often capture a test's locals by reference, and those are already gone, so none may
    // stay callable.
    for (int i = 0; i < kHandlers; ++i) Actions()[i] = nullptr;
  }

  // Loads the OBJT (and TMLN) chunks of a description; keeps the bytes alive.
  void Load(const std::string& json) {
    bytes_ = Build(json);
    ContainerView view(bytes_.data(), bytes_.size());
    std::string error;
    const ChunkView objt = FindChunk(bytes_, "OBJT");
    if (objt.tag[0]) {
      // A failed assertion leaves only Load, not the test that called it, and the object lists are
      // then not built.
      ASSERT_TRUE(Object_Load(view, objt, 13, &error)) << error;
    }
    const ChunkView tmln = FindChunk(bytes_, "TMLN");
    if (tmln.tag[0]) {
      ASSERT_TRUE(TimeLine_Load(view, tmln, &error)) << error;
    }
    // The lists are derived from the loaded objects and their parents, so they are built last.
    ObjectLists_Build();
  }

  // A live instance of the object in the room list.
  Instance* Make(int32_t object_index, float x = 0, float y = 0) {
    auto* inst = new Instance(x, y, next_id_++, object_index, true);
    Instance_RoomList().Insert(inst);
    // The fixture owns the instance and deletes it in TearDown, so tests must not delete it
    // themselves.
    made_.push_back(inst);
    return inst;
  }

  std::vector<uint8_t> bytes_;
  std::vector<Instance*> made_;
  // Ids rise by one in order of creation, so each instance in a trace can be told apart.
  int32_t next_id_ = 100001;
  std::string log_;
  FakeSprites sprites_;
  FakeInput input_;
  FakeRoom room_;
};

}  // namespace eventtest

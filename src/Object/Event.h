// Events: performing an object's handler on an instance, and the dispatchers
// that raise each phase's events on every instance that handles them.
//
// A handler is looked up along the object's parent chain; while it runs, the
// current event (kind, sub-kind, object holding the handler) is kept in
// Error_EventContext, where the built-in variables and error reports read it.
// Events nest at most 32 deep. While a room change is pending nothing runs but
// a persistent instance's create event.
//
// The phases reach the rest of the world through the input, platform and world
// services (keys, mouse, joysticks; the asynchronous requests; the room's size
// and views and path following). Until they are installed nothing is held,
// there is no room, and no request finishes.
#pragma once

#include <cstdint>
#include <string>

#include "Core/Container.h"
#include "Core/ScriptError.h"

class CEvent;
struct Instance;

enum EventKind : int32_t {
  EV_CREATE = 0,
  EV_DESTROY = 1,
  EV_ALARM = 2,
  EV_STEP = 3,
  EV_COLLISION = 4,
  EV_KEYBOARD = 5,
  EV_MOUSE = 6,
  EV_OTHER = 7,
  EV_DRAW = 8,
  EV_KEYPRESS = 9,
  EV_KEYRELEASE = 10,
  EV_TRIGGER = 11,
};
constexpr int32_t kEventKindCount = 12;
constexpr int32_t kEventMaxDepth = 32;
constexpr int32_t kAlarmCount = 12;

enum : int32_t { EV_STEP_NORMAL = 0, EV_STEP_BEGIN = 1, EV_STEP_END = 2 };
enum : int32_t {
  EV_MOUSE_NO_BUTTON = 3,
  EV_MOUSE_ENTER = 10,
  EV_MOUSE_LEAVE = 11,
  EV_MOUSE_GLOBAL_PRESS = 12,
  EV_MOUSE_GLOBAL_RELEASE = 13,
  EV_JOYSTICK1_BASE = 16,
  EV_JOYSTICK2_BASE = 31,
  EV_MOUSE_WHEEL_UP = 60,
  EV_MOUSE_WHEEL_DOWN = 61,
};
enum : int32_t {
  EV_OTHER_OUTSIDE = 0,
  EV_OTHER_BOUNDARY = 1,
  EV_OTHER_ANIMATION_END = 7,
  EV_OTHER_END_OF_PATH = 8,
  EV_OTHER_OUTSIDE_VIEW0 = 40,
  EV_OTHER_BOUNDARY_VIEW0 = 50,
};

// ---- Loading and performing ---------------------------------------------------

void Event_Perform(Instance* self, Instance* other, int32_t object_index, int32_t kind, int32_t sub);
void Event_PerformOnInstance(Instance* inst, Instance* other, int32_t kind, int32_t sub);
// Every live instance of the current room, itself as other.
void Event_PerformAll(int32_t kind, int32_t sub);
void Event_PerformTimeLine(Instance* self, Instance* other, int32_t timeline, int32_t moment);
// Event_Perform calls in progress.
int32_t Event_PerformDepth();

// ---- The phases ----------------------------------------------------------------

void Event_StepPhase(int32_t sub);
void Event_AlarmPhase();
void Event_KeyboardPhase();
void Event_JoystickPhase();
void Event_MousePhase();
void Event_OutsidePhase();
void Event_AsyncPhase();
void Event_TimeLinePhase();
void Event_CollisionPhase();
void Event_RaiseAsync(int32_t sub);

// The built-in variable async_load: a ds_map index during an asynchronous
// event, else -1.
int32_t& Event_AsyncLoad();

// ---- What the phases read --------------------------------------------------------

// The keys, buttons and joysticks come from the input service (Services/Input.h).

// The current room's size and views, and path following, come from the world
// service (Services/World.h).

// One asynchronous request that has finished (an HTTP reply, a loaded image, a
// dialog's answer ...). Deleted by the phase once handled.
class EventAsyncRequest {
 public:
  virtual ~EventAsyncRequest() = default;
  // Fills a new ds_map, stores its index in *async_load and gives the event
  // sub-kind to raise; false when the request has no result routine.
  virtual bool Result(int32_t* async_load, int32_t* sub) = 0;
  virtual void CleanUp() {}
};
// Finished requests come from the platform service (Services/Platform.h).

// Back to the start: depth 0, async_load -1, mouse position forgotten.
void Event_Reset();

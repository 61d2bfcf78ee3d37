// Loading events, performing them, and the phases that raise them.
#include "Object/Event.h"

#include "Core/Code.h"
#include "Core/ScriptError.h"
#include "Object/Object.h"
#include "Object/ObjectState.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/RunValues.h"
#include "Services/Input.h"
#include "Services/Platform.h"
#include "Services/World.h"
#include "TimeLine/TimeLine.h"

namespace {

ObjectModuleState::Events& Events() { return Object_State().events; }

// The walks ask this before each instance, so once a handler asks for another room, the remaining
// instances get no event.
bool RoomChangePending() { return Run_Flags().new_room != ROOM_CHANGE_NONE; }

// Returns the old value and moves the counter on: at 7 the walk gets stamp 7 and the counter
// stands at 8. An instance that is stamped 8 during that walk fails the test created_stamp <= 7
// and waits.
uint64_t CounterStep() { return Instance_DispatchCounter()++; }

// The objects listed under (kind, sub), as built when the walk began: a handler
// may rebuild the lists, and the walk keeps its build alive.
class Listed {
 public:
  // list_ points into the build that lists_ owns, so lists_ must be declared, and thus set, first.
  // In a range-for the temporary lives until the loop ends, and the build with it.
  Listed(int32_t kind, int32_t sub) : lists_(ObjectLists_Current()), list_(&lists_->Get(kind, sub)) {}
  std::vector<int32_t>::const_iterator begin() const { return list_->begin(); }
  std::vector<int32_t>::const_iterator end() const { return list_->end(); }

 private:
  std::shared_ptr<const ObjectEventLists> lists_;
  const std::vector<int32_t>* list_;
};

// One object's own instances, next node taken first, passing over destroyed,
// deactivated and new instances. Stops when a room change becomes pending.
template <typename Act>
void WalkObject(int32_t object_index, uint64_t stamp, Act act) {
  GameObject* obj = Object_Data(object_index);
  if (!obj) return;
  for (ObjectInstanceNode* n = obj->instances.head; n && !RoomChangePending();) {
    // The next node is read before act runs, since the handler may take this instance out of the
    // list.
    ObjectInstanceNode* next = n->next;
    Instance* inst = n->value;
    if (inst && !inst->marked && !inst->deactivated && inst->created_stamp <= stamp) act(inst);
    n = next;
  }
}

// Every instance of the objects listed under (kind, sub) performs it; one
// counter step for the whole dispatch.
void Dispatch(int32_t kind, int32_t sub) {
  // All the objects share this stamp, so an instance made by one object's handler is also passed
  // over when a later object is walked.
  const uint64_t stamp = CounterStep();
  for (int32_t object_index : Listed(kind, sub))
    WalkObject(object_index, stamp,
               [&](Instance* inst) { Event_Perform(inst, inst, inst->object_index, kind, sub); });
}

// The same with one counter step per object (the input phases).
void DispatchPerObject(int32_t kind, int32_t sub) {
  // The stamp is taken anew for each object, so an instance made by an earlier object's handler
  // can take part once its own object's turn comes.
  for (int32_t object_index : Listed(kind, sub))
    WalkObject(object_index, CounterStep(),
               [&](Instance* inst) { Event_Perform(inst, inst, inst->object_index, kind, sub); });
}

}  // namespace

// ---- Loading ---------------------------------------------------------------------

// ---- Performing ----------------------------------------------------------------

void Event_Perform(Instance* self, Instance* other, int32_t object_index, int32_t kind, int32_t sub) {
  // While a room change is pending the only event that still runs is the create event of a
  // persistent instance.
  if (RoomChangePending() && !(kind == EV_CREATE && self && self->persistent)) return;
  const GameObject* obj = Object_Data(object_index);
  if (!obj) return;
  int32_t holder = object_index;
  // The event may belong to another object than the one asked for; holder then names that one, and
  // the error context reports it instead of object_index.
  CEvent* ev = obj->FindEventHolder(kind, sub, &holder);
  if (!ev) return;
  // Depth counts events that run inside other events. It is raised before the test, so both ways
  // out below must lower it again, or later events would reach the limit too early.
  if (++Events().depth > kEventMaxDepth) {
    Error_ReportRuntime(
        "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    --Events().depth;
    return;
  }
  ErrorEventContext& ctx = Error_EventContext();
  // An event can perform further events, which overwrite this context. Each level puts back what
  // it found, so an error raised after a nested event still names the outer one.
  const int32_t saved_kind = ctx.event_kind, saved_sub = ctx.event_number, saved_object = ctx.object_index;
  ctx.event_kind = kind;
  ctx.event_number = sub;
  ctx.object_index = holder;
  if (ev->code) ev->Run(self, other);
  --Events().depth;
  ctx.event_kind = saved_kind;
  ctx.event_number = saved_sub;
  ctx.object_index = saved_object;
}

// Performs the event of the instance's own object; a null instance is ignored.
void Event_PerformOnInstance(Instance* inst, Instance* other, int32_t kind, int32_t sub) {
  if (inst) Event_Perform(inst, other, inst->object_index, kind, sub);
}

// Walks the room's list rather than the lists by event, so Event_Perform finds out for each
// instance whether its object has the event. Unlike WalkObject, it has no test of created_stamp.
void Event_PerformAll(int32_t kind, int32_t sub) {
  for (Instance* inst = Instance_RoomList().head; inst && !RoomChangePending();) {
    Instance* next = inst->next;
    if (!inst->marked && !inst->deactivated) Event_Perform(inst, inst, inst->object_index, kind, sub);
    inst = next;
  }
}

// moment is an index into the time line's moments, not a time. The event's depth is not counted
// here, but events that its code performs are.
void Event_PerformTimeLine(Instance* self, Instance* other, int32_t timeline, int32_t moment) {
  if (RoomChangePending()) return;
  CTimeLine* tl = TimeLine_Data(timeline);
  if (!tl) return;
  CEvent* ev = tl->MomentEvent(moment);
  if (!ev) return;
  ErrorEventContext& ctx = Error_EventContext();
  const int32_t saved_kind = ctx.event_kind, saved_sub = ctx.event_number, saved_object = ctx.object_index;
  ctx.event_kind = kEventKindTimeLine;
  // Errors name the moment by its time, with the time line's index in the object's place.
  ctx.event_number = tl->MomentTime(moment);
  ctx.object_index = timeline;
  if (ev->code) ev->Run(self, other);
  ctx.event_kind = saved_kind;
  ctx.event_number = saved_sub;
  ctx.object_index = saved_object;
}

int32_t Event_PerformDepth() { return Events().depth; }

// ---- Step, alarms and the input phases ---------------------------------------------------

void Event_StepPhase(int32_t sub) { Dispatch(EV_STEP, sub); }

// One stamp covers every alarm, so an instance made by the handler of alarm 0 does not have its
// other alarms counted down in the same phase. Only instances of objects listed for an alarm have
// it counted.
void Event_AlarmPhase() {
  const uint64_t stamp = CounterStep();
  for (int32_t a = 0; a < kAlarmCount && !RoomChangePending(); ++a) {
    for (int32_t object_index : Listed(EV_ALARM, a)) {
      WalkObject(object_index, stamp, [&](Instance* inst) {
        // A negative alarm is idle. One set to 2 goes to 1 in this phase and to 0 in the next,
        // where its event runs; if the handler leaves it at 0, it then drops to -1 without an
        // event.
        if (inst->alarm[a] < 0) return;
        // Counting down comes before the event, so a value the handler sets is kept whole.
        inst->alarm[a] -= 1;
        if (inst->alarm[a] == 0) Event_Perform(inst, inst, inst->object_index, EV_ALARM, a);
      });
    }
  }
}

void Event_KeyboardPhase() {
  bool any_held = false, any_pressed = false, any_released = false;
  // Only the keys in use: the state is asked again after each key's events,
  // which may change it, just as a walk over every code would see it.
  for (int32_t key = Services_Input().NextKeyInUse(8); key <= 255 && !RoomChangePending();
       key = Services_Input().NextKeyInUse(key + 1)) {
    // All three states are read before any event of this key, so a handler that changes the input
    // does not alter which events the same key still gets.
    const bool held = Services_Input().KeyHeld(key), pressed = Services_Input().KeyPressed(key);
    const bool released = Services_Input().KeyReleased(key);
    // A press alone is enough, so a key that is pressed but no longer held still gets its keyboard
    // event.
    if (held || pressed) {
      any_held = true;
      Dispatch(EV_KEYBOARD, key);
    }
    if (pressed) {
      any_pressed = true;
      Dispatch(EV_KEYPRESS, key);
    }
    if (released) {
      any_released = true;
      Dispatch(EV_KEYRELEASE, key);
    }
  }
  // Number 1 means that some key was seen and 0 that none was, so each kind ends with one of the
  // two, after the events of the single keys.
  Dispatch(EV_KEYBOARD, any_held ? 1 : 0);
  Dispatch(EV_KEYPRESS, any_pressed ? 1 : 0);
  Dispatch(EV_KEYRELEASE, any_released ? 1 : 0);
}

void Event_JoystickPhase() {
  for (int32_t j = 0; j < 2; ++j) {
    JoystickState s;
    // A joystick that cannot be read is passed over, and the other still gets its turn.
    if (!Services_Input().ReadJoystick(j, &s)) continue;
    const int32_t base = j == 0 ? EV_JOYSTICK1_BASE : EV_JOYSTICK2_BASE;
    // The values from 20000 to 44000 count as centred. The axes are tested apart, so a diagonal
    // raises two events.
    if (s.x < 20000) DispatchPerObject(EV_MOUSE, base);
    if (s.x > 44000) DispatchPerObject(EV_MOUSE, base + 1);
    if (s.y < 20000) DispatchPerObject(EV_MOUSE, base + 2);
    if (s.y > 44000) DispatchPerObject(EV_MOUSE, base + 3);
    // Button n is bit n - 1 and event base + 4 + n: button 1 is bit 0 and base + 5, button 8 is
    // bit 7 and base + 12.
    for (int32_t n = 1; n <= 8; ++n)
      if (s.buttons & (1u << (n - 1))) DispatchPerObject(EV_MOUSE, base + 4 + n);
  }
}

namespace {

// The instances of the objects listed under (mouse, sub) that the point lies on.
void DispatchUnder(int32_t sub, float x, float y) {
  for (int32_t object_index : Listed(EV_MOUSE, sub))
    WalkObject(object_index, CounterStep(), [&](Instance* inst) {
      // The point is tested just before each instance's event, so a handler that moves a later
      // instance decides whether that one is still hit.
      if (inst->ContainsPoint(x, y, true)) Event_Perform(inst, inst, inst->object_index, EV_MOUSE, sub);
    });
}

// Enter and leave: under one point and not the other.
void DispatchCrossing(int32_t sub, float inx, float iny, float outx, float outy) {
  for (int32_t object_index : Listed(EV_MOUSE, sub))
    WalkObject(object_index, CounterStep(), [&](Instance* inst) {
      // The instance is tested where it is now against both points, so only the pointer's movement
      // counts: an instance that moves under a resting pointer gets neither event.
      if (inst->ContainsPoint(inx, iny, true) && !inst->ContainsPoint(outx, outy, true))
        Event_Perform(inst, inst, inst->object_index, EV_MOUSE, sub);
    });
}

}  // namespace

void Event_MousePhase() {
  // Leaving here keeps the stored position, so the first phase with a visible window compares with
  // the last position seen before.
  if (!Services_Input().WindowVisible()) return;
  // The old position must be read before it is overwritten below, because the crossings at the end
  // need both.
  const float px = Events().mouse_x, py = Events().mouse_y;
  const float x = Services_Input().MouseRoomX(), y = Services_Input().MouseRoomY();
  Events().mouse_x = x;
  Events().mouse_y = y;
  bool any = false;
  for (int32_t b = 1; b <= 3; ++b) {
    // A press counts as held, so a click shorter than a step still raises these events.
    if (!Services_Input().MouseHeld(b) && !Services_Input().MousePressed(b)) continue;
    any = true;
    // Button b gives event b - 1 to instances under the pointer and 49 + b to all listed ones: for
    // the second button that is 1 and 51.
    DispatchUnder(b - 1, x, y);
    DispatchPerObject(EV_MOUSE, 49 + b);
  }
  // Runs only if none of the three buttons was held or pressed, so it never joins the events
  // above.
  if (!any) DispatchUnder(EV_MOUSE_NO_BUTTON, x, y);
  for (int32_t b = 1; b <= 3; ++b) {
    if (!Services_Input().MousePressed(b)) continue;
    DispatchUnder(3 + b, x, y);
    // This stands inside the loop, so two buttons pressed in one step raise the global press
    // twice.
    DispatchPerObject(EV_MOUSE, EV_MOUSE_GLOBAL_PRESS);
    DispatchPerObject(EV_MOUSE, 52 + b);
  }
  for (int32_t b = 1; b <= 3; ++b) {
    if (!Services_Input().MouseReleased(b)) continue;
    // Releases continue the numbering: the first button gives 7 under the pointer and 56
    // everywhere.
    DispatchUnder(6 + b, x, y);
    DispatchPerObject(EV_MOUSE, EV_MOUSE_GLOBAL_RELEASE);
    DispatchPerObject(EV_MOUSE, 55 + b);
  }
  DispatchCrossing(EV_MOUSE_ENTER, x, y, px, py);
  // Leaving is entering with the points exchanged: under the old one and not under the new one.
  DispatchCrossing(EV_MOUSE_LEAVE, px, py, x, y);
  if (Services_Input().WheelUp()) DispatchPerObject(EV_MOUSE, EV_MOUSE_WHEEL_UP);
  if (Services_Input().WheelDown()) DispatchPerObject(EV_MOUSE, EV_MOUSE_WHEEL_DOWN);
}

// ---- Outside room and boundaries -------------------------------------------------------

namespace {

struct Box {
  double left, top, right, bottom;
};

// A negative index is answered without asking the sprite service.
bool SpriteExists(int32_t sprite) {
  SpriteMaskInfo info;
  return sprite >= 0 && Services_Sprites().Info(sprite, &info);
}

// The box the outside tests use: the bounding box for an instance with a
// sprite or mask, else its position as a point.
Box BoxOf(Instance* inst) {
  if (SpriteExists(inst->sprite_index) || SpriteExists(inst->mask_index)) {
    // The stored box may be out of date after a change, so it is worked out again before it is
    // read.
    if (inst->bbox_dirty) inst->ComputeBBox();
    return {static_cast<double>(inst->bbox_left), static_cast<double>(inst->bbox_top),
            static_cast<double>(inst->bbox_right), static_cast<double>(inst->bbox_bottom)};
  }
  return {inst->x, inst->y, inst->x, inst->y};
}

// Touching edges count as meeting. In a room 640 wide, a box whose left is 640 still meets it and
// one at 641 does not.
bool Meets(const Box& b, double x, double y, double w, double h) {
  return b.right >= x && b.left <= x + w && b.bottom >= y && b.top <= y + h;
}
// The edges belong to the area: with a width of 640, a right edge of 640 is inside and one of 641
// is not.
bool WhollyInside(const Box& b, double x, double y, double w, double h) {
  return b.left >= x && b.right <= x + w && b.top >= y && b.bottom <= y + h;
}

// Instances of the objects listed under (other, sub) for which the test says
// the event is due, against the part's counter value.
template <typename Due>
void OutsideWalk(int32_t sub, uint64_t stamp, Due due) {
  // The test runs for each instance right before its event, so it sees what earlier handlers in
  // the same walk have changed.
  for (int32_t object_index : Listed(EV_OTHER, sub))
    WalkObject(object_index, stamp, [&](Instance* inst) {
      if (due(inst)) Event_Perform(inst, inst, inst->object_index, EV_OTHER, sub);
    });
}

}  // namespace

void Event_OutsidePhase() {
  int32_t width = 0, height = 0;
  bool views = false;
  // Without a room size there is nothing to test against, so no outside or boundary event runs.
  if (!Services_World().RoomSize(&width, &height, &views)) return;
  const double w = width, h = height;
  // One counter step per part: an instance made during a part (in any of its
  // views) waits for the next part.
  // Once per excursion: the flag is set while the instance stays outside.
  OutsideWalk(EV_OTHER_OUTSIDE, CounterStep(), [&](Instance* inst) {
    // Coming back into the room clears the flag, so that the next excursion raises the event
    // again.
    if (Meets(BoxOf(inst), 0, 0, w, h)) {
      inst->was_outside = 0;
      return false;
    }
    // The flag is read before it is set: the first step outside gives due = true, and the
    // following ones give false. It is set before the event runs, so the handler already sees it.
    const bool due = !inst->was_outside;
    inst->was_outside = 1;
    return due;
  });
  OutsideWalk(EV_OTHER_BOUNDARY, CounterStep(),
              [&](Instance* inst) { return !WhollyInside(BoxOf(inst), 0, 0, w, h); });
  if (!views) return;
  const uint64_t outside_stamp = CounterStep();
  for (int32_t v = 0; v < 8; ++v) {
    // The view is fetched in its turn, so a handler that hides or moves a later view affects that
    // view's test.
    const WorldView view = Services_World().View(v);
    if (!view.visible) continue;
    // The views keep no flag, so this event comes again in each step that the instance spends
    // outside the view.
    OutsideWalk(EV_OTHER_OUTSIDE_VIEW0 + v, outside_stamp, [&](Instance* inst) {
      return !Meets(BoxOf(inst), view.x, view.y, view.width, view.height);
    });
  }
  const uint64_t boundary_stamp = CounterStep();
  for (int32_t v = 0; v < 8; ++v) {
    const WorldView view = Services_World().View(v);
    if (!view.visible) continue;
    OutsideWalk(EV_OTHER_BOUNDARY_VIEW0 + v, boundary_stamp, [&](Instance* inst) {
      // The boundary test also holds for an instance wholly outside the view, so such an instance
      // can get both view events.
      return !WhollyInside(BoxOf(inst), view.x, view.y, view.width, view.height);
    });
  }
}

// ---- Asynchronous results -----------------------------------------------------------

int32_t& Event_AsyncLoad() { return Events().async_load; }

void Event_RaiseAsync(int32_t sub) {
  // Other numbers are dropped without an error: 62 is dispatched, while 65, 66 and 68 are not.
  const bool known = (sub >= 60 && sub <= 64) || sub == 67 || sub == 69 || sub == 70 || sub == 71;
  if (known) Dispatch(EV_OTHER, sub);
}

void Event_AsyncPhase() {
  IPlatformService& platform = Services_Platform();
  // The callbacks and the HTTP poll come first, so that requests they finish can be taken in this
  // same phase.
  platform.ProcessCallbacks();
  platform.PollHttp();
  while (EventAsyncRequest* req = platform.TakeFinishedRequest()) {
    // -1 means that there is no map; a request that delivers none must not show its handlers the
    // map of the one before.
    Events().async_load = -1;
    int32_t sub = 0;
    // sub stays 0 unless Result fills it in, and the limit of 60 then keeps the event from being
    // raised.
    if (req->Result(&Events().async_load, &sub) && sub >= 60) Event_RaiseAsync(sub);
    // The map lives only as long as the event: it is deleted once the handlers have run, and the
    // index goes back to -1 so that no later code finds it.
    if (Events().async_load >= 0) platform.DeleteMap(Events().async_load);
    Events().async_load = -1;
    req->CleanUp();
    // A request taken from the platform belongs to this loop, which must delete it after CleanUp.
    delete req;
  }
}

// ---- Time lines -------------------------------------------------------------------

namespace {

void AdvanceTimeLine(Instance* inst) {
  // The index is kept in a local because a moment's code may give the instance another time line;
  // the moments of this step still come from the one it began with.
  const int32_t index = inst->timeline_index;
  CTimeLine* tl = TimeLine_Data(index);
  if (!tl || tl->MomentCount() == 0) return;
  const float p = inst->timeline_position, s = inst->timeline_speed;
  // The sum is made in double and rounded to float once, when it is stored.
  const float np = static_cast<float>(static_cast<double>(p) + static_cast<double>(s));
  if (s > 0) {
    // Going forward, the moments from p up to but not including np run. With moments at 0, 5 and
    // 10, position 4 and speed 2, first is 1 and end is 2, so only the moment at 5 runs; a moment
    // exactly at np waits for the next step.
    const int32_t first = tl->FirstAtOrAfter(p);
    // The position is moved before the moments run, so their code sees the new one, and a position
    // that they set is not overwritten.
    inst->timeline_position = np;
    const int32_t end = tl->FirstAtOrAfter(np);
    for (int32_t k = first; k < end; ++k) Event_PerformTimeLine(inst, inst, index, k);
    // A moment may have deleted the time line or moved the position.
    tl = TimeLine_Data(index);
    // The wrap needs a position past the last moment, not at it. With the last at 10, position 10
    // stays, because that moment has not run yet, while 11 goes back to 0.
    if (tl && tl->MomentCount() > 0 && inst->timeline_loop &&
        inst->timeline_position > tl->MomentTime(tl->MomentCount() - 1))
      inst->timeline_position = 0;
  } else if (s < 0) {  // a NaN speed runs nothing
    // Going backward, p is included and np is not. With moments at 0, 5 and 10, position 6 and
    // speed -2, first is 1 and end is 0, so the moment at 5 runs.
    const int32_t first = tl->LastAtOrBefore(p);
    inst->timeline_position = np;
    const int32_t end = tl->LastAtOrBefore(np);
    for (int32_t k = first; k > end; --k) Event_PerformTimeLine(inst, inst, index, k);
    tl = TimeLine_Data(index);
    // Position 0 does not wrap, since a moment at 0 is still to run; below 0 the position jumps to
    // the last moment.
    if (tl && tl->MomentCount() > 0 && inst->timeline_loop && inst->timeline_position < 0)
      inst->timeline_position = static_cast<float>(tl->MomentTime(tl->MomentCount() - 1));
  }
}

}  // namespace

void Event_TimeLinePhase() {
  const uint64_t stamp = CounterStep();
  for (Instance* inst = Instance_RoomList().head; inst && !RoomChangePending();) {
    // The next instance is read first, as a moment's code may remove this one from the list.
    Instance* next = inst->next;
    if (!inst->marked && !inst->deactivated && inst->created_stamp <= stamp && inst->timeline_running &&
        inst->timeline_speed != 0 && inst->timeline_index >= 0)
      AdvanceTimeLine(inst);
    inst = next;
  }
}

// ---- Collisions -------------------------------------------------------------------

namespace {

// The place on the path goes back together with the position; otherwise the next path step would
// start from a point the instance is no longer at.
void MoveBack(Instance* inst) {
  inst->SetPosition(inst->xprevious, inst->yprevious);
  inst->SetPathPosition(inst->path_positionprevious);
}

void MoveBySpeed(Instance* inst) {
  inst->SetPosition(static_cast<float>(static_cast<double>(inst->x) + inst->hspeed),
                    static_cast<float>(static_cast<double>(inst->y) + inst->vspeed));
}

// Solid pairs are moved apart before their events and moved on again afterwards, so the handlers
// see both at their previous positions; other pairs get the events where they overlap.
void Collide(Instance* i, Instance* j) {
  // When an object is paired with itself, the two walks also meet the same instance twice, which
  // is no collision.
  if (i == j || !i->CollideInstance(j, true)) return;
  if (i->solid || j->solid) {
    MoveBack(i);
    MoveBack(j);
  }
  // Each instance performs its own object's event with the partner as other, i before j.
  Event_Perform(i, j, i->object_index, EV_COLLISION, j->object_index);
  Event_Perform(j, i, j->object_index, EV_COLLISION, i->object_index);
  // solid is read again because the handlers may have changed it; a pair that is no longer solid
  // stays where the handlers left it.
  if (!(i->solid || j->solid)) return;
  // Both follow their paths first, then both move by their speeds.
  Services_World().AdvancePath(i);
  Services_World().AdvancePath(j);
  MoveBySpeed(i);
  MoveBySpeed(j);
  // If moving on brings them together again, both return to their previous positions, so a solid
  // pair does not end the call overlapping through this move.
  if (i->CollideInstance(j, true)) {
    MoveBack(i);
    MoveBack(j);
  }
}

}  // namespace

void Event_CollisionPhase() {
  // A handler may rebuild the lists; the walk keeps the build it began with.
  const std::shared_ptr<const ObjectEventLists> lists = ObjectLists_Current();
  for (const std::pair<int32_t, int32_t>& pair : lists->pairs) {
    if (RoomChangePending()) return;
    // Both walks of a pair share one stamp, so an instance made by a collision handler joins
    // neither side until a later pair.
    const uint64_t stamp = CounterStep();
    const int32_t b = pair.second;
    // The second object's instances are walked afresh for each instance of the first, so a
    // handler's changes show at once in the tests that follow.
    WalkObject(pair.first, stamp, [&](Instance* i) { WalkObject(b, stamp, [&](Instance* j) { Collide(i, j); }); });
  }
}

// ---- Installation ---------------------------------------------------------------------


void Event_Reset() { Events() = ObjectModuleState::Events(); }

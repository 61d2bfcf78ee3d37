// Event built-ins: perform an event at once, nested in the calling event.
#include "Core/ScriptError.h"
#include "Function/Function_Game.h"
#include "Object/Event.h"
#include "Object/Object.h"

namespace {

// Added to the number a script gives event_user, so event_user(0) performs number 10 under
// EV_OTHER and event_user(5) performs number 15.
constexpr int32_t kUserEventBase = 10;

BUILTIN_ROUTINE(F_EventPerform) {
  Event_PerformOnInstance(self, other, Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1));
}

BUILTIN_ROUTINE(F_EventUser) {
  const int32_t n = Builtin_ArgRounded(argc, args, 0);
  // INT32_MIN (a NaN) plus the base stays defined through 64 bits.
  const int64_t sub = static_cast<int64_t>(n) + kUserEventBase;
  // The sum must fit the 32-bit event number; one that does not, such as INT32_MAX + 10, performs
  // nothing and reports nothing.
  if (sub < INT32_MIN || sub > INT32_MAX) return;
  Event_PerformOnInstance(self, other, EV_OTHER, static_cast<int32_t>(sub));
}

BUILTIN_ROUTINE(F_EventPerformObject) {
  // The object index comes first here, so self runs the event as that object defines it, whatever
  // its own object is.
  Event_Perform(self, other, Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                Builtin_ArgRounded(argc, args, 2));
}

BUILTIN_ROUTINE(F_EventInherited) { Event_Inherited(self, other); }

const BuiltinEntry kEventRows[] = {
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
    {"event_inherited", F_EventInherited, 0},
};

}  // namespace

void Event_Inherited(Instance* self, Instance* other) {
  // The parent is looked up from the object recorded in the event context, not from
  // self->object_index.
  const ErrorEventContext& ctx = Error_EventContext();
  GameObject* current = Object_Data(ctx.object_index);
  if (!current || !Object_Exists(current->parent_index)) return;
  Event_Perform(self, other, current->parent_index, ctx.event_kind, ctx.event_number);
}

size_t MiscEventRows(const BuiltinEntry** rows) {
  *rows = kEventRows;
  return sizeof kEventRows / sizeof kEventRows[0];
}

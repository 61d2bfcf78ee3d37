// The resource family's script, path, time line and object groups.

#include "Base/Console.h"
#include "Base/Error.h"
#include "Function/BuiltinArgs.h"
#include "Function/ResourceInternal.h"
#include "Object/Object.h"
#include "Path/Path.h"
#include "Script/Script.h"
#include "TimeLine/TimeLine.h"

namespace {

// ---- Scripts ---------------------------------------------------------------------

BUILTIN_ROUTINE(F_ScriptName) { Builtin_SetText(result, Script_GetName(Resource_Index(argc, args))); }
BUILTIN_ROUTINE(F_ScriptExists) { Builtin_SetBool(result, Script_Exists(Resource_Index(argc, args))); }

// A script number that finds no script gives an empty text and no error, so the caller can't tell
// a missing script from one whose text is empty.
BUILTIN_ROUTINE(F_ScriptGetText) {
  const CScript* script = Script_Data(Resource_Index(argc, args));
  Builtin_SetText(result, script ? script->GetText() : std::string());
}

// The index and at most 15 arguments; the script sees its own argument count
// and the caller's cells and count come back afterwards (Script_Execute).
BUILTIN_ROUTINE(F_ScriptExecute) {
  // The order of the tests matters: args[0] is read only once argc and args are known to be
  // usable, and the index is looked up only once the argument is known to be a number.
  if (argc < 1 || !args || args[0].kind != VALUE_REAL || !Script_Exists(Resource_Index(argc, args)))
    return Builtin_ReportError("Trying to execute non-existing script.");
  // The limit counts the script index as well, which is why 15 arguments are left for the script.
  constexpr int kMaxCount = 16;
  const int32_t index = Resource_Index(argc, args);
  // With 3 arguments the script gets 2, and with 20 the count is cut to 16 and the script gets 15.
  // A call with the index alone passes 0.
  const int32_t count = (argc > kMaxCount ? kMaxCount : argc) - 1;
  // The script writes to a local value, so the caller's result stays as it was until the call is
  // over and can then be freed and replaced in one place.
  GameValue local{};
  const bool ok = Script_Execute(index, self, other, count, &local, args + 1);
  // A failed run is reported but doesn't leave the routine: whatever the local value holds is
  // still handed to the caller below.
  if (!ok) Builtin_ReportError(Code_LastErrorText());
  // The local result moves into the caller's: a string or array is handed
  // over, not copied and freed.
  Value_Free(&result);
  // This is a plain structure copy, so from here on the result owns any string or array. Freeing
  // the local value after this line would leave the caller with a dangling pointer.
  result = local;
}

// The last column is the number of arguments, the resource index included. script_execute has -1
// because its count varies, so the routine checks and limits argc itself. Two names may share one
// routine, as script_name and script_get_name do.
const BuiltinEntry kScriptEntries[] = {
    {"script_name", F_ScriptName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
};

// ---- Paths -----------------------------------------------------------------------

CPath* PathArg(int argc, const GameValue* args) { return Path_Data(Resource_Index(argc, args)); }

BUILTIN_ROUTINE(F_PathName) { Builtin_SetText(result, Path_GetName(Resource_Index(argc, args))); }
BUILTIN_ROUTINE(F_PathExists) { Builtin_SetBool(result, Path_Exists(Resource_Index(argc, args))); }

// The getter is a template argument, so each property in the table gets a routine of its own
// without a body written for it. T must match the getter's return type exactly; a bool such as
// GetClosed comes out as 1 or 0.
template <typename T, T (CPath::*Getter)() const>
BUILTIN_ROUTINE(F_PathGet) {
  // The result is set to -1 first and overwritten only if the path exists, so a script can tell a
  // missing path from an open one, which gives 0.
  Builtin_SetReal(result, -1);
  if (const CPath* p = PathArg(argc, args)) Builtin_SetReal(result, static_cast<double>((p->*Getter)()));
}

// A control point's field; 0 for a number outside the points.
template <float PathPoint::*Field>
BUILTIN_ROUTINE(F_PathGetPoint) {
  Builtin_SetReal(result, -1);
  const CPath* p = PathArg(argc, args);
  if (!p) return;
  // The range is tested after rounding and before GetPoint is called. With 4 points, numbers 0 to
  // 3 read a point, while -1 and 4 give 0; only a missing path gives -1.
  const int32_t n = Builtin_ArgRounded(argc, args, 1);
  Builtin_SetReal(result, n >= 0 && n < p->GetNumber() ? static_cast<double>(p->GetPoint(n).*Field) : 0.0);
}

// Unlike the control point getter, this takes a fractional position along the path and reads a
// field of the point that GetPosition works out for it. The position is passed on as given, with
// no range test here.
template <float PathComputedPoint::*Field>
BUILTIN_ROUTINE(F_PathGetAt) {
  Builtin_SetReal(result, -1);
  if (const CPath* p = PathArg(argc, args))
    Builtin_SetReal(result, static_cast<double>(p->GetPosition(Builtin_ArgSingle(argc, args, 1)).*Field));
}

BUILTIN_ROUTINE(F_PathSetKind) {
  // A missing path is skipped silently and the result is left alone. The other setters and the
  // point and transform routines below follow the same pattern; only duplicate, assign, append and
  // delete report an error.
  if (CPath* p = PathArg(argc, args)) p->SetKind(Builtin_ArgRounded(argc, args, 1));
}
BUILTIN_ROUTINE(F_PathSetClosed) {
  if (CPath* p = PathArg(argc, args)) p->SetClosed(Builtin_ArgFlag(argc, args, 1));
}
BUILTIN_ROUTINE(F_PathSetPrecision) {
  if (CPath* p = PathArg(argc, args)) p->SetPrecision(Builtin_ArgRounded(argc, args, 1));
}

BUILTIN_ROUTINE(F_PathAdd) { Builtin_SetReal(result, Path_Add()); }

BUILTIN_ROUTINE(F_PathDuplicate) {
  // The 0 is stored before the test so that the error return leaves a defined result behind.
  Builtin_SetReal(result, 0);
  const int32_t index = Resource_Index(argc, args);
  if (!Path_Exists(index)) return Builtin_ReportError("Trying to duplicate non-existing path.");
  Builtin_SetReal(result, Path_Duplicate(index));
}

BUILTIN_ROUTINE(F_PathAssign) {
  // No test is made here for either path: a false return from Path_Assign is what raises the
  // error, with one message for whatever went wrong.
  if (!Path_Assign(Resource_Index(argc, args), Builtin_ArgRounded(argc, args, 1)))
    Builtin_ReportError("Error assigning a path.");
}

BUILTIN_ROUTINE(F_PathAppend) {
  CPath* to = PathArg(argc, args);
  // The target is tested before the source, so if both are missing only the target's message is
  // reported. Nothing is appended unless both exist.
  if (!to) return Builtin_ReportError("Appending to non-existing path.");
  const CPath* from = Path_Data(Builtin_ArgRounded(argc, args, 1));
  if (!from) return Builtin_ReportError("Appending a non-existing path.");
  to->Append(from);
}

// Instances following the path look it up by index at each step.
BUILTIN_ROUTINE(F_PathDelete) {
  Builtin_SetReal(result, 0);
  const int32_t index = Resource_Index(argc, args);
  if (!Path_Exists(index)) return Builtin_ReportError("Trying to delete non-existing path.");
  // The result is what Path_Delete returns, as a flag; a path that wasn't there has already left
  // with 0 and an error.
  Builtin_SetBool(result, Path_Delete(index));
}

BUILTIN_ROUTINE(F_PathAddPoint) {
  if (CPath* p = PathArg(argc, args))
    p->AddPoint(Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2), Builtin_ArgSingle(argc, args, 3));
}
BUILTIN_ROUTINE(F_PathInsertPoint) {
  // The point number is passed on after rounding without a range test, so CPath decides what a
  // number outside the points does. The same holds for changing and deleting a point.
  if (CPath* p = PathArg(argc, args))
    p->InsertPoint(Builtin_ArgRounded(argc, args, 1), Builtin_ArgSingle(argc, args, 2), Builtin_ArgSingle(argc, args, 3),
                   Builtin_ArgSingle(argc, args, 4));
}
BUILTIN_ROUTINE(F_PathChangePoint) {
  if (CPath* p = PathArg(argc, args))
    p->ChangePoint(Builtin_ArgRounded(argc, args, 1), Builtin_ArgSingle(argc, args, 2), Builtin_ArgSingle(argc, args, 3),
                   Builtin_ArgSingle(argc, args, 4));
}
BUILTIN_ROUTINE(F_PathDeletePoint) {
  if (CPath* p = PathArg(argc, args)) p->DeletePoint(Builtin_ArgRounded(argc, args, 1));
}
BUILTIN_ROUTINE(F_PathClearPoints) {
  if (CPath* p = PathArg(argc, args)) p->Clear();
}
BUILTIN_ROUTINE(F_PathReverse) {
  if (CPath* p = PathArg(argc, args)) p->Reverse();
}
BUILTIN_ROUTINE(F_PathMirror) {
  if (CPath* p = PathArg(argc, args)) p->Mirror();
}
BUILTIN_ROUTINE(F_PathFlip) {
  if (CPath* p = PathArg(argc, args)) p->Flip();
}
BUILTIN_ROUTINE(F_PathRotate) {
  if (CPath* p = PathArg(argc, args)) p->Rotate(Builtin_ArgSingle(argc, args, 1));
}
BUILTIN_ROUTINE(F_PathRescale) {
  if (CPath* p = PathArg(argc, args)) p->Rescale(Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2));
}
BUILTIN_ROUTINE(F_PathShift) {
  if (CPath* p = PathArg(argc, args)) p->Shift(Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2));
}

// The last column counts the path index too: path_add_point reads arguments 0 to 3 and so has 4,
// path_insert_point reads 0 to 4 and has 5. A routine that starts reading another argument needs
// its row changed with it.
const BuiltinEntry kPathEntries[] = {
    {"path_name", F_PathName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathName, 1},
    {"path_get_length", F_PathGet<float, &CPath::GetLength>, 1},
    {"path_get_kind", F_PathGet<int32_t, &CPath::GetKind>, 1},
    {"path_get_closed", F_PathGet<bool, &CPath::GetClosed>, 1},
    {"path_get_precision", F_PathGet<int32_t, &CPath::GetPrecision>, 1},
    {"path_get_number", F_PathGet<int32_t, &CPath::GetNumber>, 1},
    {"path_get_point_x", F_PathGetPoint<&PathPoint::x>, 2},
    {"path_get_point_y", F_PathGetPoint<&PathPoint::y>, 2},
    {"path_get_point_speed", F_PathGetPoint<&PathPoint::speed>, 2},
    {"path_get_x", F_PathGetAt<&PathComputedPoint::x>, 2},
    {"path_get_y", F_PathGetAt<&PathComputedPoint::y>, 2},
    {"path_get_speed", F_PathGetAt<&PathComputedPoint::speed>, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

// ---- Time lines ------------------------------------------------------------------

BUILTIN_ROUTINE(F_TimeLineName) { Builtin_SetText(result, TimeLine_GetName(Resource_Index(argc, args))); }
BUILTIN_ROUTINE(F_TimeLineExists) { Builtin_SetBool(result, TimeLine_Exists(Resource_Index(argc, args))); }
BUILTIN_ROUTINE(F_TimeLineAdd) { Builtin_SetReal(result, TimeLine_Add()); }

// A deleted time line stays alive until the table goes: the moment running
// may be the one deleting it. Instances look their time line up at each step.
BUILTIN_ROUTINE(F_TimeLineDelete) {
  Builtin_SetReal(result, 0);
  const int32_t index = Resource_Index(argc, args);
  // The existence test comes first so that a wrong number is reported as an error; the 0 set above
  // is then the result.
  if (!TimeLine_Exists(index)) return Builtin_ReportError("Trying to delete non-existing timeline.");
  Builtin_SetBool(result, TimeLine_Delete(index));
}

BUILTIN_ROUTINE(F_TimeLineMomentClear) {
  // A missing time line is skipped without an error, unlike in timeline_delete. The moment number
  // is rounded before it is handed over.
  if (CTimeLine* tl = TimeLine_Data(Resource_Index(argc, args))) tl->RemoveMoment(Builtin_ArgRounded(argc, args, 1));
}

// The name stays registered, so a call to it still finds a routine, but all it does is write a
// line to the console. No time line is changed and no error is raised.
BUILTIN_ROUTINE(F_TimeLineMomentAdd) { RunnerConsole().Output("timeline_moment_add :: deprecated function\n"); }

const BuiltinEntry kTimeLineEntries[] = {
    {"timeline_name", F_TimeLineName, 1},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_get_name", F_TimeLineName, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3},
};

// ---- Objects ---------------------------------------------------------------------

GameObject* ObjectArg(int argc, const GameValue* args) { return Object_Data(Resource_Index(argc, args)); }

BUILTIN_ROUTINE(F_ObjectName) { Builtin_SetText(result, Object_GetName(Resource_Index(argc, args))); }
BUILTIN_ROUTINE(F_ObjectExists) { Builtin_SetBool(result, Object_Exists(Resource_Index(argc, args))); }

// The field is chosen by a pointer to member, so it must be an int32_t of GameObject. As a depth
// may itself be -1, the result -1 doesn't prove that the object is missing; object_exists does.
template <int32_t GameObject::*Field>
BUILTIN_ROUTINE(F_ObjectGetNumber) {
  Builtin_SetReal(result, -1);
  if (const GameObject* obj = ObjectArg(argc, args)) Builtin_SetReal(result, obj->*Field);
}

// Bit is a mask, not a bit number. The result is brought down to 1 or 0, so scripts don't see the
// mask's own value.
template <uint32_t Bit>
BUILTIN_ROUTINE(F_ObjectGetFlag) {
  Builtin_SetReal(result, -1);
  if (const GameObject* obj = ObjectArg(argc, args)) Builtin_SetReal(result, (obj->flags & Bit) ? 1 : 0);
}

template <uint32_t Bit>
BUILTIN_ROUTINE(F_ObjectSetFlag) {
  GameObject* obj = ObjectArg(argc, args);
  if (!obj) return;
  // Only the bits in the mask change: clearing solid, for example, leaves visible and persistent
  // as they were.
  if (Builtin_ArgFlag(argc, args, 1)) obj->flags |= Bit;
  else obj->flags &= ~Bit;
}

BUILTIN_ROUTINE(F_ObjectGetPhysics) {
  Builtin_SetReal(result, -1);
  // Physics is a field of its own, not a bit of flags, so it can't use the flag template above.
  if (const GameObject* obj = ObjectArg(argc, args)) Builtin_SetReal(result, obj->is_physics ? 1 : 0);
}

BUILTIN_ROUTINE(F_ObjectIsAncestor) {
  Builtin_SetReal(result, -1);
  const GameObject* obj = ObjectArg(argc, args);
  if (!obj) return;
  Builtin_SetReal(result, 0);
  const int32_t ancestor = Builtin_ArgRounded(argc, args, 1);
  // A cap keeps a chain a bad table made circular from hanging the walk.
  int32_t steps = Object_Count() + 1;
  // The walk starts at the parent, so in a proper chain an object is not its own ancestor. If C
  // descends from B and B from A, asking C about A visits B, then A, and gives 1. Among 10 objects
  // a chain has at most 9 ancestors, so the cap of 11 steps never cuts a good one short. The
  // existence test at each step is what makes the unchecked Object_Data(p) in the advance valid.
  for (int32_t p = obj->parent_index; Object_Exists(p) && steps-- > 0; p = Object_Data(p)->parent_index) {
    if (p == ancestor) return Builtin_SetReal(result, 1);
  }
}

BUILTIN_ROUTINE(F_ObjectSetSprite) {
  if (GameObject* obj = ObjectArg(argc, args)) obj->sprite_index = Builtin_ArgRounded(argc, args, 1);
}
BUILTIN_ROUTINE(F_ObjectSetDepth) {
  // Depth goes through the truncating reader, while sprite and mask go through the rounding one;
  // swapping them would change what a fractional depth gives.
  if (GameObject* obj = ObjectArg(argc, args)) obj->depth = Builtin_ArgTruncated(argc, args, 1);
}
BUILTIN_ROUTINE(F_ObjectSetMask) {
  if (GameObject* obj = ObjectArg(argc, args)) obj->mask_index = Builtin_ArgRounded(argc, args, 1);
}

BUILTIN_ROUTINE(F_ObjectSetParent) {
  const int32_t index = Builtin_ArgTruncated(argc, args, 0);
  // The pointer serves only as an existence test. The change itself goes through Object_SetParent
  // instead of a direct write to parent_index.
  GameObject* obj = Object_Data(index);
  if (!obj) return;
  const int32_t parent = Builtin_ArgTruncated(argc, args, 1);
  // Any negative number means no parent and is passed on as -1, so -100 and -1 have the same
  // effect.
  if (parent < 0) return Object_SetParent(index, -1);
  const GameObject* p = Object_Data(parent);
  if (!p) return Builtin_ReportError("Setting a non-existing parent.");
  // If B is a child of A, making B the parent of A is refused, because B is already below A. An
  // object as its own parent is caught by the first comparison. Code that follows parents relies
  // on these chains coming to an end.
  if (parent == index || p->IsChildOf(index)) return Builtin_ReportError("Creating a cycle in the parent relation.");
  Object_SetParent(index, parent);
}

BUILTIN_ROUTINE(F_ObjectAdd) { Builtin_SetReal(result, Object_Add()); }

BUILTIN_ROUTINE(F_ObjectDelete) {
  Builtin_SetReal(result, 0);
  const int32_t index = Resource_Index(argc, args);
  if (!Object_Exists(index)) return Builtin_ReportError("Trying to delete non-existing object.");
  Builtin_SetBool(result, Object_Delete(index));
}

// The event stays; the lists the phases walk are made again.
BUILTIN_ROUTINE(F_ObjectEventClear) {
  const GameObject* obj = ObjectArg(argc, args);
  if (obj && obj->GetEvent(Builtin_ArgRounded(argc, args, 1), Builtin_ArgRounded(argc, args, 2)))
    ObjectLists_Build();
}

BUILTIN_ROUTINE(F_ObjectEventAdd) { RunnerConsole().Output("object_event_add :: deprecated function\n"); }

// The solid, visible and persistent rows differ only in the mask given to the flag templates, so a
// getter and its setter must name the same constant.
const BuiltinEntry kObjectEntries[] = {
    {"object_name", F_ObjectName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectName, 1},
    {"object_get_sprite", F_ObjectGetNumber<&GameObject::sprite_index>, 1},
    {"object_get_solid", F_ObjectGetFlag<OBJECT_SOLID>, 1},
    {"object_get_visible", F_ObjectGetFlag<OBJECT_VISIBLE>, 1},
    {"object_get_depth", F_ObjectGetNumber<&GameObject::depth>, 1},
    {"object_get_persistent", F_ObjectGetFlag<OBJECT_PERSISTENT>, 1},
    {"object_get_mask", F_ObjectGetNumber<&GameObject::mask_index>, 1},
    {"object_get_parent", F_ObjectGetNumber<&GameObject::parent_index>, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetFlag<OBJECT_SOLID>, 2},
    {"object_set_visible", F_ObjectSetFlag<OBJECT_VISIBLE>, 2},
    {"object_set_depth", F_ObjectSetDepth, 2},
    {"object_set_persistent", F_ObjectSetFlag<OBJECT_PERSISTENT>, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
};

}  // namespace

// The tables are private to this file, and these four functions are how they reach the registrar.
// Each array is passed whole, so a new row needs no count changed here, though the total given in
// the family's header is kept by hand.
void Resource_RegisterScriptEntries() { Builtin_RegisterTable(kScriptEntries); }
void Resource_RegisterPathEntries() { Builtin_RegisterTable(kPathEntries); }
void Resource_RegisterTimeLineEntries() { Builtin_RegisterTable(kTimeLineEntries); }
void Resource_RegisterObjectEntries() { Builtin_RegisterTable(kObjectEntries); }

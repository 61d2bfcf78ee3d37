// The action library's registration, its relative mode, and the motion, path,
// instance and sprite actions.
#include "Function/Function_Action.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/Random.h"
#include "Core/Code.h"
#include "Function/ActionInternal.h"
#include "Function/FunctionState.h"
#include "Function/Function_Game.h"
#include "Motion/MotionCommands.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Path/Path.h"
#include "Room/Command.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Services/Sprites.h"

namespace action {

// Reads the shared flag that A_SetRelative writes. PosX, PosY and Amount ask for it on each call,
// so a change affects the next argument read through them.
bool Relative() { return Code_ArgumentRelative(); }

// In relative mode the argument is an offset from the instance: 10 with x at 100 gives 110. The
// sum is made in double and rounded to single once. Without an instance the argument is taken as
// an absolute coordinate, even in relative mode, so callers may pass a null self.
float PosX(Instance* self, int argc, const GameValue* args, int i) {
  const float v = Builtin_ArgSingle(argc, args, i);
  return Relative() && self ? static_cast<float>(static_cast<double>(v) + self->x) : v;
}

float PosY(Instance* self, int argc, const GameValue* args, int i) {
  const float v = Builtin_ArgSingle(argc, args, i);
  return Relative() && self ? static_cast<float>(static_cast<double>(v) + self->y) : v;
}

// Gives the new value for a field from its current one: with a speed of 4, an argument of -1 gives
// 3 in relative mode and -1 otherwise. It stores nothing; the caller writes the value back.
float Amount(float field, int argc, const GameValue* args, int i) {
  const float v = Builtin_ArgSingle(argc, args, i);
  return Relative() ? static_cast<float>(static_cast<double>(v) + field) : v;
}

// Signed overflow is undefined in C++, so the sum is made unsigned and wraps: INT32_MAX plus 1
// gives INT32_MIN.
int32_t AddWrapped(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Every code other than 1 and 2 means equality, which is exact, with no tolerance. A NaN on either
// side makes all three comparisons false.
bool CompareByCode(double value, double against, int32_t code) {
  if (code == 1) return value < against;
  if (code == 2) return value > against;
  return value == against;
}

namespace {

// ---- Motion ---------------------------------------------------------------------------

constexpr size_t kMoveMaskLength = 9;
// The keypad layout of the mask, bottom row first; -1 stops.
constexpr float kMoveDirections[kMoveMaskLength] = {225, 270, 315, 180, -1, 0, 135, 90, 45};

// Keeps a name callable from scripts while the call does nothing; the result is left as it came.
BUILTIN_ROUTINE(A_Nothing) {}

// The setting outlasts this call: later actions read it until something writes the flag again.
BUILTIN_ROUTINE(A_SetRelative) { Code_ArgumentRelative() = Builtin_ArgFlag(argc, args, 0); }

BUILTIN_ROUTINE(A_Move) {
  const char* mask = Builtin_ArgText(argc, args, 0);
  // The exact length matters because the search and the draw below index all nine characters.
  if (!mask || std::strlen(mask) != kMoveMaskLength) return Builtin_ReportError("Wrong argument to action_move().");
  // A mask without a '1' must leave here, or the draw loop below would never end.
  if (!std::memchr(mask, '1', kMoveMaskLength) || !self) return;
  // Set before the direction is drawn, so that the stop cell can still clear it afterwards.
  self->SetSpeed(Amount(self->speed, argc, args, 1));
  uint32_t at;
  // Draws cells until a marked one comes up, which gives the marked cells equal chances. The mask
  // "100000001" ends on index 0 (225 degrees) or index 8 (45 degrees). The number of draws varies,
  // and with it how far the random sequence advances.
  do {
    at = Random_Int(static_cast<int32_t>(kMoveMaskLength));
  } while (mask[at] != '1');
  // Only the middle cell, index 4, is negative; it overrides the speed set above.
  if (kMoveDirections[at] < 0) {
    self->SetDirection(0.0f);
    self->SetSpeed(0.0f);
  } else {
    self->SetDirection(kMoveDirections[at]);
  }
}

BUILTIN_ROUTINE(A_SetMotion) {
  if (!self) return;
  const float direction = Builtin_ArgSingle(argc, args, 0), speed = Builtin_ArgSingle(argc, args, 1);
  // Relative mode hands the pair to AddMotion as one motion, rather than adding to direction and
  // speed separately as Amount would.
  if (Relative()) return self->AddMotion(direction, speed);
  self->SetDirection(direction);
  self->SetSpeed(speed);
}

BUILTIN_ROUTINE(A_SetHSpeed) {
  if (self) self->SetHSpeed(Amount(self->hspeed, argc, args, 0));
}
BUILTIN_ROUTINE(A_SetVSpeed) {
  if (self) self->SetVSpeed(Amount(self->vspeed, argc, args, 0));
}

BUILTIN_ROUTINE(A_SetGravity) {
  if (!self) return;
  // The field is written directly and the sum is not brought back into a full turn: 350 plus 20 is
  // stored as 370.
  self->gravity_direction = Amount(self->gravity_direction, argc, args, 0);
  self->gravity = Amount(self->gravity, argc, args, 1);
}

BUILTIN_ROUTINE(A_SetFriction) {
  if (self) self->friction = Amount(self->friction, argc, args, 0);
}

BUILTIN_ROUTINE(A_MovePoint) {
  // Only the point follows relative mode; the speed is taken as given.
  Command_MoveTowardsPoint(self, PosX(self, argc, args, 0), PosY(self, argc, args, 1), Builtin_ArgSingle(argc, args, 2));
}

BUILTIN_ROUTINE(A_MoveTo) {
  if (self) self->SetPosition(PosX(self, argc, args, 0), PosY(self, argc, args, 1));
}

BUILTIN_ROUTINE(A_MoveStart) {
  if (self) self->SetPosition(self->xstart, self->ystart);
}

// A draw in [lo, hi) as a signed integer; the lower bound for an empty or
// too wide range.
float DrawBetween(int32_t lo, int32_t hi) {
  // Taken in 64 bits because the difference may not fit in 32: from -2000000000 to 2000000000 it
  // is 4000000000, which counts as too wide and leaves n at 0.
  const int64_t span = static_cast<int64_t>(hi) - lo;
  const int32_t n = span > 0 && span <= INT32_MAX ? static_cast<int32_t>(span) : 0;
  return static_cast<float>(static_cast<int64_t>(lo) + static_cast<int32_t>(Random_Int(n)));
}

// Rounds down to a multiple of snap, toward negative infinity: with a snap of 16, 37 gives 32 and
// -5 gives -16. A snap of zero or less turns snapping off, which also keeps the division from
// meeting a zero.
float SnapDown(float c, int32_t snap) {
  if (snap <= 0) return c;
  const float q = static_cast<float>(static_cast<double>(c) / snap);
  return static_cast<float>(snap * std::floor(static_cast<double>(q)));
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundedSum(double d) { return Real_ToInt32(Real_RoundEven(d)); }

// Tries up to 99 random positions and moves to the first that Command_PlaceFree accepts. When none
// is accepted the instance stays where it is, and no error is reported.
BUILTIN_ROUTINE(A_MoveRandom) {
  if (!self) return;
  CRoom* room = Room_Current();
  // Without a current room both sizes are 0, so the ranges below start out empty and each draw
  // gives its lower bound.
  const int32_t rw = room ? room->width : 0, rh = room ? room->height : 0;
  int32_t xmin = 0, ymin = 0, xmax = rw, ymax = rh;
  SpriteMaskInfo info;
  // Only whether one of the two sprites is found matters, as info is not read afterwards. With
  // neither, the instance's own point is drawn from the whole room.
  if (Services_Sprites().Info(self->sprite_index, &info) || Services_Sprites().Info(self->mask_index, &info)) {
    // The box must be brought up to date before its edges are read. In a room 640 wide, an x of
    // 100 with edges at 84 and 115 gives xmin 16 and xmax 625. The upper bound is excluded, so the
    // largest draw is 624, which puts the right edge at 639.
    self->ComputeBBox();
    const double x = self->x, y = self->y;
    xmin = RoundedSum(x - self->bbox_left);
    xmax = RoundedSum(rw + x - self->bbox_right);
    ymin = RoundedSum(y - self->bbox_top);
    ymax = RoundedSum(rh + y - self->bbox_bottom);
  }
  const int32_t hsnap = Builtin_ArgRounded(argc, args, 0), vsnap = Builtin_ArgRounded(argc, args, 1);
  constexpr int kTries = 99;
  for (int tries = 0; tries < kTries; ++tries) {
    // x is drawn before y on each try; swapping them would give other positions from the same
    // random sequence.
    const float cx = SnapDown(DrawBetween(xmin, xmax), hsnap);
    const float cy = SnapDown(DrawBetween(ymin, ymax), vsnap);
    if (Command_PlaceFree(self, cx, cy)) return self->SetPosition(cx, cy);
  }
}

BUILTIN_ROUTINE(A_Snap) {
  Command_MoveSnap(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1));
}

BUILTIN_ROUTINE(A_Wrap) {
  // 0 sets the first flag, 1 the second and 2 both; any other number sets neither.
  const int32_t way = Builtin_ArgRounded(argc, args, 0);
  Command_MoveWrap(self, way == 0 || way == 2, way == 1 || way == 2, 0.0);
}

BUILTIN_ROUTINE(A_ReverseXDir) {
  if (self) self->SetHSpeed(-self->hspeed);
}
BUILTIN_ROUTINE(A_ReverseYDir) {
  if (self) self->SetVSpeed(-self->vspeed);
}

BUILTIN_ROUTINE(A_MoveContact) {
  Command_MoveContact(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                      Builtin_ArgFlag(argc, args, 2));
}

BUILTIN_ROUTINE(A_Bounce) {
  // The two flags are read differently: the first is true from 0.5 up, the second only for exactly
  // 1, so 2 counts as false there.
  Command_MoveBounce(self, Builtin_ArgFlag(argc, args, 0), Builtin_ArgReal(argc, args, 1) == 1.0);
}

BUILTIN_ROUTINE(A_Path) {
  // The last two script arguments are passed in swapped order, and argument 3 is inverted: below
  // 0.5, or missing, it gives true.
  Path_StartInstance(self, Builtin_ArgRounded(argc, args, 0), Builtin_ArgSingle(argc, args, 1), 1.0f, 0.0f,
                     Builtin_ArgReal(argc, args, 3) < 0.5, Builtin_ArgRounded(argc, args, 2));
}

// Goes through the same call that starts a path, with -1 in place of a path index.
BUILTIN_ROUTINE(A_PathEnd) { Path_StartInstance(self, -1, 0.0f, 1.0f, 0.0f, false, 0); }

BUILTIN_ROUTINE(A_PathPosition) {
  // Relative mode adds to the position already reached: 0.25 on top of 0.5 asks for 0.75.
  if (self) self->SetPathPosition(Amount(self->path_position, argc, args, 0));
}
BUILTIN_ROUTINE(A_PathSpeed) {
  if (self) self->SetPathSpeed(Amount(self->path_speed, argc, args, 0));
}

BUILTIN_ROUTINE(A_LinearStep) {
  if (!self) return;
  // The target point follows relative mode, the step length does not. The instances to consider
  // are fixed to the "all" target, and only the final flag comes from the script.
  Command_LinearStep(self, PosX(self, argc, args, 0), PosY(self, argc, args, 1), Builtin_ArgSingle(argc, args, 2),
                     kBuiltinTargetAll, Builtin_ArgFlag(argc, args, 3));
}

BUILTIN_ROUTINE(A_PotentialStep) {
  if (!self) return;
  Command_PotentialStep(self, PosX(self, argc, args, 0), PosY(self, argc, args, 1), Builtin_ArgSingle(argc, args, 2),
                        kBuiltinTargetAll, Builtin_ArgFlag(argc, args, 3));
}

// ---- Instances ------------------------------------------------------------------------

BUILTIN_ROUTINE(A_KillObject) {
  Builtin_SetReal(result, 0.0);
  Command_DestroyInstance(self);
}

BUILTIN_ROUTINE(A_CreateObject) {
  // The object index is truncated, so 5.9 means object 5, where the rounded reading used for
  // sprites and paths would give 6.
  Command_CreateInstance(Builtin_ArgTruncated(argc, args, 0), PosX(self, argc, args, 1), PosY(self, argc, args, 2));
}

BUILTIN_ROUTINE(A_CreateObjectMotion) {
  const int32_t object = Builtin_ArgTruncated(argc, args, 0);
  // Checked before the room is looked up, so a bad index is reported even when there is no current
  // room.
  if (!Object_Exists(object)) {
    return Builtin_ReportError("Creating instance for non-existing object: " + std::to_string(object));
  }
  CRoom* room = Room_Current();
  if (!room) return;
  Instance* inst = room->CreateInstance(PosX(self, argc, args, 1), PosY(self, argc, args, 2), object);
  // Speed and direction are set before the create event runs, so that event sees the motion and
  // may change it. Both are absolute even in relative mode; only the position is offset.
  inst->SetSpeed(Builtin_ArgSingle(argc, args, 3));
  inst->SetDirection(Builtin_ArgSingle(argc, args, 4));
  Event_PerformOnInstance(inst, inst, EV_CREATE, 0);
  // Marked only once the create event has returned, so code run by that event still sees the
  // earlier value.
  inst->created = 1;
}

BUILTIN_ROUTINE(A_CreateObjectRandom) {
  constexpr int kChoices = 4;
  int32_t objects[kChoices];
  bool any = false;
  for (int i = 0; i < kChoices; ++i) {
    objects[i] = Builtin_ArgTruncated(argc, args, i);
    any = any || Object_Exists(objects[i]);
  }
  // At least one of the four must exist, or the loop below would never end.
  if (!any) return;
  int32_t object;
  // Draws again until an existing object comes up. An index given twice is twice as likely: with
  // 3, 3, 7 and a nonexistent index, object 3 is chosen two times in three.
  do {
    object = objects[Random_Int(kChoices)];
  } while (!Object_Exists(object));
  Command_CreateInstance(object, PosX(self, argc, args, 4), PosY(self, argc, args, 5));
}

BUILTIN_ROUTINE(A_ChangeObject) {
  // The flag is compared in single precision, unlike the flags of the motion actions.
  Command_ChangeInstance(self, Builtin_ArgTruncated(argc, args, 0), Builtin_ArgSingleFlag(argc, args, 1));
}

BUILTIN_ROUTINE(A_KillPosition) { Command_PositionDestroy(PosX(self, argc, args, 0), PosY(self, argc, args, 1)); }

// ---- Sprites --------------------------------------------------------------------------

BUILTIN_ROUTINE(A_SetSprite) {
  if (!self) return;
  Command_SetSprite(self, Builtin_ArgRounded(argc, args, 0));
  const float scale = Builtin_ArgSingle(argc, args, 1);
  // A scale of zero or less, or a missing one, keeps the current scaling. A positive one sets both
  // axes alike.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

BUILTIN_ROUTINE(A_SpriteSet) {
  if (!self) return;
  Command_SetSprite(self, Builtin_ArgRounded(argc, args, 0));
  // A negative frame keeps the current image_index, while the speed below is set in either case. A
  // missing frame argument reads as 0 and so selects frame 0.
  if (Builtin_ArgReal(argc, args, 1) >= 0) self->image_index = Builtin_ArgSingle(argc, args, 1);
  self->image_speed = Builtin_ArgSingle(argc, args, 2);
}

BUILTIN_ROUTINE(A_SpriteTransform) {
  if (!self) return;
  self->SetImageXScale(Builtin_ArgSingle(argc, args, 0));
  self->SetImageYScale(Builtin_ArgSingle(argc, args, 1));
  self->SetImageAngle(Builtin_ArgSingle(argc, args, 2));
  // 1 flips x, 2 flips y and 3 flips both; any other value, fractions included, flips neither. The
  // flip negates the scales set above, so it has to come after them: scales 2 and 1 with mirror 3
  // end as -2 and -1.
  const double mirror = Builtin_ArgReal(argc, args, 3);
  if (mirror == 1.0 || mirror == 3.0) self->SetImageXScale(-self->image_xscale);
  if (mirror == 2.0 || mirror == 3.0) self->SetImageYScale(-self->image_yscale);
}

BUILTIN_ROUTINE(A_SpriteColour) {
  if (!self) return;
  // Rounded as a signed number, then the same bits are taken as unsigned: -1 becomes 0xFFFFFFFF.
  // The alpha below is stored without clamping.
  self->image_blend = static_cast<uint32_t>(Builtin_ArgRounded(argc, args, 0));
  self->image_alpha = Builtin_ArgSingle(argc, args, 1);
}

// Each row ties a script name to its routine and argument count. The color and colour spellings
// are separate rows sharing one routine, so a change to one row's count belongs in the other too.
const BuiltinEntry kActionRows[] = {
    {"action_path_old", A_Nothing, 3},
    {"action_set_sprite", A_SetSprite, 2},
    {"action_draw_font", A_Nothing, 1},
    {"action_draw_font_old", A_Nothing, 6},
    {"action_fill_color", A_Nothing, 1},
    {"action_fill_colour", A_Nothing, 1},
    {"action_line_color", A_Nothing, 1},
    {"action_line_colour", A_Nothing, 1},
    {"action_highscore", A_Nothing, 0},
    {"action_set_relative", A_SetRelative, 1},
    {"action_move", A_Move, 2},
    {"action_set_motion", A_SetMotion, 2},
    {"action_set_hspeed", A_SetHSpeed, 1},
    {"action_set_vspeed", A_SetVSpeed, 1},
    {"action_set_gravity", A_SetGravity, 2},
    {"action_set_friction", A_SetFriction, 1},
    {"action_move_point", A_MovePoint, 3},
    {"action_move_to", A_MoveTo, 2},
    {"action_move_start", A_MoveStart, 0},
    {"action_move_random", A_MoveRandom, 2},
    {"action_snap", A_Snap, 2},
    {"action_wrap", A_Wrap, 1},
    {"action_reverse_xdir", A_ReverseXDir, 0},
    {"action_reverse_ydir", A_ReverseYDir, 0},
    {"action_move_contact", A_MoveContact, 3},
    {"action_bounce", A_Bounce, 2},
    {"action_path", A_Path, 4},
    {"action_path_end", A_PathEnd, 0},
    {"action_path_position", A_PathPosition, 1},
    {"action_path_speed", A_PathSpeed, 1},
    {"action_linear_step", A_LinearStep, 4},
    {"action_potential_step", A_PotentialStep, 4},
    {"action_kill_object", A_KillObject, 0},
    {"action_create_object", A_CreateObject, 3},
    {"action_create_object_motion", A_CreateObjectMotion, 5},
    {"action_create_object_random", A_CreateObjectRandom, 6},
    {"action_change_object", A_ChangeObject, 2},
    {"action_kill_position", A_KillPosition, 2},
    {"action_sprite_set", A_SpriteSet, 3},
    {"action_sprite_transform", A_SpriteTransform, 4},
    {"action_sprite_color", A_SpriteColour, 2},
    {"action_sprite_colour", A_SpriteColour, 2},
    {"action_sound", A_Sound, 2},
    {"action_end_sound", A_EndSound, 1},
    {"action_if_sound", A_IfSound, 1},
    {"action_another_room", A_AnotherRoom, 2},
    {"action_current_room", A_CurrentRoom, 1},
    {"action_previous_room", A_PreviousRoom, 1},
    {"action_next_room", A_NextRoom, 1},
    {"action_if_previous_room", A_IfPreviousRoom, 0},
    {"action_if_next_room", A_IfNextRoom, 0},
    {"action_set_alarm", A_SetAlarm, 2},
    {"action_sleep", A_Sleep, 2},
    {"action_set_timeline", A_SetTimeline, 2},
    {"action_set_timeline_position", A_SetTimelinePosition, 1},
    {"action_set_timeline_speed", A_SetTimelineSpeed, 1},
    {"action_timeline_set", A_TimelineSet, 4},
    {"action_timeline_start", A_TimelineStart, 0},
    {"action_timeline_pause", A_TimelinePause, 0},
    {"action_timeline_stop", A_TimelineStop, 0},
    {"action_message", A_Message, 1},
    {"action_show_info", A_ShowInfo, 0},
    {"action_show_video", A_ShowVideo, 3},
    {"action_end_game", A_EndGame, 0},
    {"action_restart_game", A_RestartGame, 0},
    {"action_save_game", A_SaveGame, 1},
    {"action_load_game", A_LoadGame, 1},
    {"action_replace_sprite", A_ReplaceSprite, 3},
    {"action_replace_sound", A_ReplaceSound, 2},
    {"action_replace_background", A_ReplaceBackground, 2},
    {"action_if_empty", A_IfEmpty, 3},
    {"action_if_collision", A_IfCollision, 3},
    {"action_if", A_If, 1},
    {"action_if_number", A_IfNumber, 3},
    {"action_if_object", A_IfObject, 3},
    {"action_if_question", A_IfQuestion, 1},
    {"action_if_dice", A_IfDice, 1},
    {"action_if_mouse", A_IfMouse, 1},
    {"action_if_aligned", A_IfAligned, 2},
    {"action_execute_script", A_ExecuteScript, 6},
    {"action_inherited", A_Inherited, 0},
    {"action_if_variable", A_IfVariable, 3},
    {"action_draw_variable", A_DrawVariable, 3},
    {"action_set_score", A_SetScore, 1},
    {"action_if_score", A_IfScore, 2},
    {"action_draw_score", A_DrawScore, 3},
    {"action_highscore_show", A_HighscoreShow, 11},
    {"action_highscore_clear", A_HighscoreClear, 0},
    {"action_set_life", A_SetLife, 1},
    {"action_if_life", A_IfLife, 2},
    {"action_draw_life", A_DrawLife, 3},
    {"action_draw_life_images", A_DrawLifeImages, 3},
    {"action_set_health", A_SetHealth, 1},
    {"action_if_health", A_IfHealth, 2},
    {"action_draw_health", A_DrawHealth, 6},
    {"action_set_caption", A_SetCaption, 6},
    {"action_partsyst_create", A_PartsystCreate, 1},
    {"action_partsyst_destroy", A_PartsystDestroy, 0},
    {"action_partsyst_clear", A_PartsystClear, 0},
    {"action_parttype_create_old", A_ParttypeCreateOld, 6},
    {"action_parttype_create", A_ParttypeCreate, 6},
    {"action_parttype_color", A_ParttypeColour, 6},
    {"action_parttype_colour", A_ParttypeColour, 6},
    {"action_parttype_life", A_ParttypeLife, 3},
    {"action_parttype_speed", A_ParttypeSpeed, 6},
    {"action_parttype_gravity", A_ParttypeGravity, 3},
    {"action_parttype_secondary", A_ParttypeSecondary, 5},
    {"action_partemit_create", A_PartemitCreate, 6},
    {"action_partemit_destroy", A_PartemitDestroy, 1},
    {"action_partemit_burst", A_PartemitBurst, 3},
    {"action_partemit_stream", A_PartemitStream, 3},
    {"action_cd_play", A_CdPlay, 2},
    {"action_cd_stop", A_CdStop, 0},
    {"action_cd_pause", A_CdPause, 0},
    {"action_cd_resume", A_CdResume, 0},
    {"action_cd_present", A_CdPresent, 0},
    {"action_cd_playing", A_CdPlaying, 0},
    {"action_set_cursor", A_SetCursor, 2},
    {"action_webpage", A_Webpage, 1},
    {"action_draw_sprite", A_DrawSprite, 4},
    {"action_draw_background", A_DrawBackground, 4},
    {"action_draw_text", A_DrawText, 3},
    {"action_draw_text_transformed", A_DrawTextTransformed, 6},
    {"action_draw_rectangle", A_DrawRectangle, 5},
    {"action_draw_gradient_hor", A_DrawGradientHor, 6},
    {"action_draw_gradient_vert", A_DrawGradientVert, 6},
    {"action_draw_ellipse", A_DrawEllipse, 5},
    {"action_draw_ellipse_gradient", A_DrawEllipseGradient, 6},
    {"action_draw_line", A_DrawLine, 4},
    {"action_draw_arrow", A_DrawArrow, 5},
    {"action_color", A_Colour, 1},
    {"action_colour", A_Colour, 1},
    {"action_font", A_Font, 2},
    {"action_fullscreen", A_Fullscreen, 1},
    {"action_snapshot", A_Snapshot, 1},
    {"action_effect", A_Effect, 6},
};
// Dividing the sizes gives the number of rows, so adding or dropping one stops the build until
// this number is changed as well.
static_assert(sizeof kActionRows / sizeof kActionRows[0] == 136, "the action library has 136 entries");

}  // namespace
}  // namespace action

// Runs from InitActionFunctions and again from the World stage of the process reset. It only
// forgets the stored ids; it destroys no particle system, type or emitter.
void FunctionAction_Reset() {
  FunctionModuleState::Action& slots = Function_State().action;
  slots.system = -1;
  for (int i = 0; i < FunctionModuleState::Action::kSlots; ++i) slots.types[i] = slots.emitters[i] = 0;
}

void InitActionFunctions() {
  // The slots are cleared before the names are registered, so no action can be called by name
  // while they hold old ids.
  FunctionAction_Reset();
  Builtin_RegisterTable(action::kActionRows);
}

// Gives -1 after a reset, until a system id is stored.
int32_t Action_ParticleSystem() { return Function_State().action.system; }

// Valid slots run from 0 to 15. The check comes before the array is read, so a number straight
// from a script may be passed: 16 or -1 gives -1.
int32_t Action_ParticleTypeSlot(int32_t slot) {
  const FunctionModuleState::Action& slots = Function_State().action;
  return slot >= 0 && slot < FunctionModuleState::Action::kSlots ? slots.types[slot] : -1;
}

// Applies the same range check to the emitters, which are numbered separately from the types: slot
// 3 here and slot 3 there are unrelated.
int32_t Action_EmitterSlot(int32_t slot) {
  const FunctionModuleState::Action& slots = Function_State().action;
  return slot >= 0 && slot < FunctionModuleState::Action::kSlots ? slots.emitters[slot] : -1;
}

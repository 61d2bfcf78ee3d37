// Motion and collision built-ins: they move self and ask which instance meets a
// point or a shape.
#include <algorithm>
#include <cmath>
#include <climits>

#include "Base/Random.h"
#include "Function/Function_Game.h"
#include "Motion/MotionCommands.h"
#include "Object/Object.h"
#include "Room/Command.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Services/Sprites.h"

namespace {

// The distance reported when there is nothing to measure to. It is a large number, not an error,
// so scripts can compare it like any other distance.
constexpr double kFarAway = 1000000.0;

bool HasSpriteOrMask(const Instance* inst) {
  SpriteMaskInfo info;
  // One valid image is enough. The mask is looked up only if the sprite lookup fails, and the
  // details put into info are not used.
  return Services_Sprites().Info(inst->sprite_index, &info) || Services_Sprites().Info(inst->mask_index, &info);
}

void RoomSize(int32_t* w, int32_t* h) {
  // Without a current room both sizes are 0.
  CRoom* room = Room_Current();
  *w = room ? room->width : 0;
  *h = room ? room->height : 0;
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundInt(double d) { return Real_ToInt32(Real_RoundEven(d)); }

// A draw in [lo, hi): the bound itself for an empty range.
float Draw(int32_t lo, int32_t hi) {
  // The difference is taken in 64 bits because two far apart 32-bit bounds could overflow. Draw(3,
  // 10) has a span of 7 and yields 3 to 9. A span too wide for Random_Int gives lo, just as an
  // empty one does.
  const int64_t span = static_cast<int64_t>(hi) - lo;
  if (span <= 0 || span > INT32_MAX) return static_cast<float>(lo);
  return static_cast<float>(static_cast<int64_t>(lo) + Random_Int(static_cast<int32_t>(span)));
}

float Snap(float c, int32_t snap) {
  // A step of zero or less means no grid, which also avoids a division by zero. Otherwise c drops
  // to the multiple at or below it: with a step of 16, 37 becomes 32 and -5 becomes -16.
  if (snap <= 0) return c;
  const float q = static_cast<float>(static_cast<double>(c) / snap);
  return static_cast<float>(snap * std::floor(static_cast<double>(q)));
}

BUILTIN_ROUTINE(F_MoveRandom) {
  if (!self) return;
  int32_t rw, rh;
  RoomSize(&rw, &rh);
  int32_t xmin = 0, ymin = 0, xmax = rw, ymax = rh;
  if (HasSpriteOrMask(self)) {
    // The box must be up to date before its edges are read. The limits are chosen so that the box
    // stays inside the room: with a room width of 640, x = 100 and edges at 84 and 115, xmin is 16
    // and xmax is 640 + 100 - 115 = 625. Without a sprite or mask the whole room is the range for
    // the origin.
    self->ComputeBBox();
    const double x = self->x, y = self->y;
    xmin = RoundInt(x - self->bbox_left);
    xmax = RoundInt(rw + x - self->bbox_right);
    ymin = RoundInt(y - self->bbox_top);
    ymax = RoundInt(rh + y - self->bbox_bottom);
  }
  const int32_t hsnap = Builtin_ArgRounded(argc, args, 0), vsnap = Builtin_ArgRounded(argc, args, 1);
  // The tries are limited so that a crowded room cannot hang the game. If none of the 100 places
  // is free, self stays where it is and no error is raised.
  for (int tries = 0; tries < 100; ++tries) {
    const float cx = Snap(Draw(xmin, xmax), hsnap);
    const float cy = Snap(Draw(ymin, ymax), vsnap);
    if (Command_PlaceFree(self, cx, cy)) {
      self->SetPosition(cx, cy);
      return;
    }
  }
}

BUILTIN_ROUTINE(F_PlaceFree) {
  Builtin_SetBool(result, Command_PlaceFree(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1)));
}

BUILTIN_ROUTINE(F_PlaceEmpty) {
  Builtin_SetBool(result, Command_PlaceEmpty(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1)));
}

BUILTIN_ROUTINE(F_PlaceMeeting) {
  int32_t target = Builtin_ArgRounded(argc, args, 2);
  // Keywords become ids before the call, since Command_PlaceMeeting is not given other. A keyword
  // whose instance is absent goes through unchanged.
  if (target == kBuiltinTargetSelf && self) target = self->id;
  if (target == kBuiltinTargetOther && other) target = other->id;
  Builtin_SetBool(result, Command_PlaceMeeting(self, target, Builtin_ArgSingle(argc, args, 0),
                                               Builtin_ArgSingle(argc, args, 1)));
}

// Measures how far v is from the nearest multiple, on either side, with a small tolerance for
// rounding. With a step of 16, 31.9995 is compared with 32 and passes, while 33 is off by 1 and
// fails. A step of zero or less accepts any value and is tested first to avoid the division.
bool Snapped(double v, double snap) { return snap <= 0 || std::fabs(v - Real_RoundEven(v / snap) * snap) < 0.001; }

BUILTIN_ROUTINE(F_PlaceSnapped) {
  if (!self) return;
  const double hsnap = Builtin_ArgReal(argc, args, 0), vsnap = Builtin_ArgReal(argc, args, 1);
  Builtin_SetBool(result, Snapped(self->x, hsnap) && Snapped(self->y, vsnap));
}

BUILTIN_ROUTINE(F_MoveSnap) {
  Command_MoveSnap(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1));
}

BUILTIN_ROUTINE(F_MoveTowardsPoint) {
  Command_MoveTowardsPoint(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                           Builtin_ArgSingle(argc, args, 2));
}

BUILTIN_ROUTINE(F_MoveContact) {
  if (!self) return;
  const float direction = Builtin_ArgSingle(argc, args, 0);
  // The current place decides the way: if it is free, self moves up to contact, otherwise it moves
  // out of what it overlaps. Both calls pass false, as the solid forms below do.
  if (Command_PlaceFree(self, self->x, self->y)) Command_MoveContact(self, direction, -1.0f, false);
  else Command_MoveOutside(self, direction, -1.0f, false);
}

// The solid and all forms differ only in the last argument, false for solid and true for all; the
// same holds for the outside and bounce pairs.
BUILTIN_ROUTINE(F_MoveContactSolid) {
  Command_MoveContact(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), false);
}
BUILTIN_ROUTINE(F_MoveContactAll) {
  Command_MoveContact(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), true);
}
BUILTIN_ROUTINE(F_MoveOutsideSolid) {
  Command_MoveOutside(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), false);
}
BUILTIN_ROUTINE(F_MoveOutsideAll) {
  Command_MoveOutside(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), true);
}
BUILTIN_ROUTINE(F_MoveBounceSolid) { Command_MoveBounce(self, Builtin_ArgFlag(argc, args, 0), false); }
BUILTIN_ROUTINE(F_MoveBounceAll) { Command_MoveBounce(self, Builtin_ArgFlag(argc, args, 0), true); }

// One axis of move_wrap: both comparisons strict, sums in double, the second
// test on the place the first one gave.
float WrapAxis(float v, double extent, double margin) {
  float p = v;
  // The shift is the extent plus the margin on both sides. With an extent of 640 and a margin of
  // 10, -15 becomes 645 and 655 becomes -5, while -10 and 650 stay. Each test shifts once, so a
  // place several extents away is not brought back in one call.
  if (-margin > p) p = static_cast<float>(extent + p + 2.0 * margin);
  if (p > extent + margin) p = static_cast<float>(p - extent - 2.0 * margin);
  return p;
}

BUILTIN_ROUTINE(F_MoveWrap) {
  Command_MoveWrap(self, Builtin_ArgFlag(argc, args, 0), Builtin_ArgFlag(argc, args, 1),
                   Builtin_ArgSingle(argc, args, 2));
}

BUILTIN_ROUTINE(F_MotionSet) {
  if (!self) return;
  self->SetDirection(Builtin_ArgSingle(argc, args, 0));
  self->SetSpeed(Builtin_ArgSingle(argc, args, 1));
}

BUILTIN_ROUTINE(F_MotionAdd) {
  if (self) self->AddMotion(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1));
}

BUILTIN_ROUTINE(F_DistanceToPoint) {
  if (!self) return;
  const double x = Builtin_ArgReal(argc, args, 0), y = Builtin_ArgReal(argc, args, 1);
  self->ComputeBBox();
  // The gap to the nearest edge, or 0 when the point lies between the edges. For a box from 10 to
  // 20 on both axes, the point (26, 28) gives 6 and 8, a distance of 10. The sign does not matter
  // because the gaps are squared.
  const double dx = x > self->bbox_right ? x - self->bbox_right : self->bbox_left > x ? x - self->bbox_left : 0.0;
  const double dy = y > self->bbox_bottom ? y - self->bbox_bottom : self->bbox_top > y ? y - self->bbox_top : 0.0;
  Builtin_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

// The box distance from a to b (self), single precision; far away when a is
// absent, b itself or not live.
float BoxDistance(Instance* a, Instance* b) {
  // Returning the far value instead of failing lets callers pass whatever a list or a lookup gives
  // them and take the minimum, with no checks of their own.
  if (!a || a == b || !a->IsLive()) return static_cast<float>(kFarAway);
  // Both boxes are brought up to date before any edge is read, as a stale one would give a wrong
  // gap.
  a->ComputeBBox();
  b->ComputeBBox();
  // The horizontal gap between facing edges, 0 when the boxes overlap or touch on this axis. Boxes
  // that overlap on both axes are therefore at distance 0.
  const double dx = a->bbox_left > b->bbox_right ? a->bbox_left - b->bbox_right
                    : a->bbox_right < b->bbox_left ? a->bbox_right - b->bbox_left
                                                   : 0.0;
  const double dy = a->bbox_top > b->bbox_bottom ? a->bbox_top - b->bbox_bottom
                    : a->bbox_bottom < b->bbox_top ? a->bbox_bottom - b->bbox_top
                                                   : 0.0;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

BUILTIN_ROUTINE(F_DistanceToObject) {
  // Set before the test on self, so a call without an instance still returns the far value.
  Builtin_SetReal(result, kFarAway);
  if (!self) return;
  const int32_t target = Builtin_ArgTruncated(argc, args, 0);
  float best = static_cast<float>(kFarAway);
  // A target that no branch below takes, such as self, leaves best at the far value.
  if (target == kBuiltinTargetOther) {
    best = std::min(best, BoxDistance(other, self));
  } else if (target == kBuiltinTargetAll) {
    for (Instance* inst = Instance_RoomList().head; inst; inst = inst->next) best = std::min(best, BoxDistance(inst, self));
  } else if (target >= kBuiltinTargetFirstId) {
    best = BoxDistance(Instance_Find(target), self);
  } else if (target >= 0) {
    GameObject* object = Object_Data(target);
    // The walk ends at the first empty entry; an unknown object has no list and leaves the far
    // value.
    for (ObjectInstanceNode* n = object ? object->all_instances.head : nullptr; n && n->value; n = n->next)
      best = std::min(best, BoxDistance(n->value, self));
  }
  Builtin_SetReal(result, best);
}

BUILTIN_ROUTINE(F_CollisionPoint) {
  Builtin_SetInstance(result, Command_CollisionPoint(self, Builtin_ArgSingle(argc, args, 0),
                                                     Builtin_ArgSingle(argc, args, 1), Builtin_ArgRounded(argc, args, 2),
                                                     Builtin_ArgFlag(argc, args, 3), Builtin_ArgFlag(argc, args, 4)));
}

// The four single coordinates, the target and the two flags of the shape tests.
template <typename Command>
void ShapeCollision(GameValue& result, Instance* self, int argc, GameValue* args, Command command) {
  // The coordinates are read once into c, and the shape command is a parameter, so the rectangle,
  // ellipse and line tests share one argument layout.
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = Builtin_ArgSingle(argc, args, i);
  Builtin_SetInstance(result, command(self, c[0], c[1], c[2], c[3], Builtin_ArgRounded(argc, args, 4),
                                      Builtin_ArgFlag(argc, args, 5), Builtin_ArgFlag(argc, args, 6)));
}

BUILTIN_ROUTINE(F_CollisionRectangle) { ShapeCollision(result, self, argc, args, Command_CollisionRectangle); }
BUILTIN_ROUTINE(F_CollisionEllipse) { ShapeCollision(result, self, argc, args, Command_CollisionEllipse); }
BUILTIN_ROUTINE(F_CollisionLine) { ShapeCollision(result, self, argc, args, Command_CollisionLine); }

BUILTIN_ROUTINE(F_CollisionCircle) {
  const float x = Builtin_ArgSingle(argc, args, 0), y = Builtin_ArgSingle(argc, args, 1);
  const float r = Builtin_ArgSingle(argc, args, 2);
  // A circle is tested as the ellipse filling its bounding square: centre (50, 40) and radius 10
  // give the corners (40, 30) and (60, 50). The radius takes the place of two coordinates, so the
  // target and the flags sit one index lower than in the other shape tests.
  Builtin_SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, Builtin_ArgRounded(argc, args, 3),
                                                       Builtin_ArgFlag(argc, args, 4), Builtin_ArgFlag(argc, args, 5)));
}

// move_bounce and move_bounce_solid share one routine, so a change to it affects both names.
const BuiltinEntry kMotionRows[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce", F_MoveBounceSolid, 1},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
};

const BuiltinEntry kCollisionRows[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
};

}  // namespace

void Command_MoveWrap(Instance* self, bool horizontal, bool vertical, double margin) {
  if (!self) return;
  int32_t rw, rh;
  RoomSize(&rw, &rh);
  if (horizontal) {
    // The axes are handled one after the other, and the position is set only if the value changed,
    // so an instance inside the limits is not touched. The vertical step reads self->x again and
    // so keeps a horizontal wrap already made.
    const float x = WrapAxis(self->x, rw, margin);
    if (x != self->x) self->SetPosition(x, self->y);
  }
  if (vertical) {
    const float y = WrapAxis(self->y, rh, margin);
    if (y != self->y) self->SetPosition(self->x, y);
  }
}

size_t GameMotionRows(const BuiltinEntry** rows) {
  *rows = kMotionRows;
  return sizeof kMotionRows / sizeof kMotionRows[0];
}

size_t GameCollisionRows(const BuiltinEntry** rows) {
  *rows = kCollisionRows;
  return sizeof kCollisionRows / sizeof kCollisionRows[0];
}

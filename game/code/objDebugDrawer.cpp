// Development helpers: a number shown where the drawer stands, the blend-mode
// test with its two factors, and the level managers' parent.
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

// Shows two test displays: the distance between two directions, worked out once at creation, and
// four copies of a sprite drawn with a chosen pair of blend factors. Key presses change the
// factors through StepFactor, and the next draw uses them. The blend mode is shared by all
// drawing, so the draw handler has to set it back when done.
constexpr double kBlendTestWhite = 16777215;
constexpr double kMaxBlendFactor = 10;

// Stops at the ends instead of wrapping: 10 plus 1 goes back to 10, and 0 minus 1 goes back to 0.
void StepFactor(Instance* self, int32_t v, double by) {
  double f = R(self, v) + by;
  if (Gt(f, kMaxBlendFactor)) f = kMaxBlendFactor;
  if (Lt(f, 0)) f = 0;
  Set(self, v, f);
}

}  // namespace

void tdl_Object_objDebugDrawer_Create_0(Instance* self, Instance* other) {
  // The script is given radians and its result is turned back into degrees. The two directions lie
  // 105 degrees apart, which gives a figure to compare the shown number with.
  double from = CallR(bf::degtorad, self, other, {-45});
  double to = CallR(bf::degtorad, self, other, {60});
  Set(self, iv::distance, CallR(bf::radtodeg, self, other, {Script(tdl_Script_DirectionDistance, self, other, {from, to})}));
}

void tdl_Object_objDebugDrawer_Draw_0(Instance* self, Instance* other) {
  Script(tdl_Script_DrawFreeDebugString, self, other,
         {B(self, bv::x), B(self, bv::y), Call(bf::string, self, other, {R(self, iv::distance)})});
}

void tdl_Object_objBlendManager_Create_0(Instance* self, Instance*) {
  Set(self, iv::blend1, 1);
  Set(self, iv::blend2, 1);
}

void tdl_Object_objBlendManager_Draw_0(Instance* self, Instance* other) {
  // Both numbers are drawn before the blend mode changes, so the tested factors do not affect
  // them.
  Script(tdl_Script_DrawDebugString, self, other, {R(self, iv::blend1)});
  Script(tdl_Script_DrawDebugString, self, other, {R(self, iv::blend2)});
  Call(bf::draw_set_blend_mode_ext, self, other, {R(self, iv::blend1), R(self, iv::blend2)});
  double x = B(self, bv::x), y = B(self, bv::y);
  // The corners of a 128-pixel square, each copy turned a further quarter, so the blend can be
  // judged where the copies meet.
  const double copies[][3] = {{x, y, 0}, {x + 128, y, 270}, {x + 128, y + 128, 180}, {x, y + 128, 90}};
  for (const auto& c : copies)
    Call(bf::draw_sprite_ext, self, other,
         {gameres::sprite::sprWarningRed, 0, c[0], c[1], 4, 2, c[2], kBlendTestWhite, 1});
  // Without this, whatever is drawn next would keep the tested factors.
  Call(bf::draw_set_blend_mode, self, other, {0});
}

// Keys 39 and 37 are the right and left arrows, for the first factor; 88 and 90 are X and Z, for
// the second.
void tdl_Object_objBlendManager_KeyPress_39(Instance* self, Instance*) { StepFactor(self, iv::blend1, 1); }
void tdl_Object_objBlendManager_KeyPress_37(Instance* self, Instance*) { StepFactor(self, iv::blend1, -1); }
void tdl_Object_objBlendManager_KeyPress_88(Instance* self, Instance*) { StepFactor(self, iv::blend2, 1); }
void tdl_Object_objBlendManager_KeyPress_90(Instance* self, Instance*) { StepFactor(self, iv::blend2, -1); }

// The managers' own user event 0 plays a level's ending; the parent's does nothing.
void tdl_Object_levelManager_Other_10(Instance*, Instance*) {}

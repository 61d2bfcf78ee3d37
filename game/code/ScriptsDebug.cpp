// Fonts, the gamepad in use, and the developers' on-screen debug texts and keys.
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

// Pure white, with all three colour channels full; DebugText passes it for all four corners, so
// the text gets no gradient.
constexpr double kWhite = 16777215;

// Font and alignment are global draw state that other drawing code changes, so both debug drawing
// scripts set them again before each text. With both alignments at 0, x and y mean the top left
// corner of the text.
void DebugTextStyle(Instance* self, Instance* other) {
  Call(bf::draw_set_font, self, other, {gameres::font::fontDebug});
  Call(bf::draw_set_halign, self, other, {0});
  Call(bf::draw_set_valign, self, other, {0});
}

// Draws at scale 1, angle 0 and full alpha. The font and alignment come from DebugTextStyle, which
// has to run first.
void DebugText(Instance* self, Instance* other, double x, double y, const GameValue& text) {
  Call(bf::draw_text_transformed_color, self, other,
       {x, y, Val(text), 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1});
}

// True only in the step in which the key goes down, so holding a key gives one nudge and not a
// stream of them.
bool Pressed(Instance* self, Instance* other, int32_t key) {
  return True(CallR(bf::keyboard_check_pressed, self, other, {key}));
}

}  // namespace

// Deletes the five fonts whose ids sit in globals. The globals themselves are not reset, so
// nothing may draw with these ids until they are filled again.
GameValue* tdl_Script_UnloadFonts(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  for (int32_t g : {gv::fontCustom, gv::fontMultiplyer, gv::font, gv::fontSmall, gv::fontTime}) {
    Call(bf::font_delete, self, other, {Val(*GSlot(g))});
  }
  return result;
}

// Leaves the usable device number in gamePad, or -1 when there is none. The -1 is written before
// any of the early returns, so a pad found by an earlier call never lingers.
GameValue* tdl_Script_CheckForGamePads(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  SetG(gv::gamePad, -1);
  // On this exit gamePadSupport keeps its former value, since it is cleared only afterwards.
  if (Int(G(gv::gamePadEnabled)) == 0 || True(G(gv::IPadControls))) return result;
  SetG(gv::gamePadSupport, 0);
  if (!True(CallR(bf::gamepad_is_supported, self, other))) return result;
  SetG(gv::gamePadSupport, 1);
  double n = CallR(bf::gamepad_get_device_count, self, other);
  if (!Gt(n, 0)) return result;
  // The loop does not stop at the first hit, so with pads 0 and 2 connected gamePad ends as 2. The
  // counter is the instance's own variable i, which is overwritten here.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), n); Set(self, iv::i, R(self, iv::i) + 1)) {
    if (True(CallR(bf::gamepad_is_connected, self, other, {R(self, iv::i)}))) SetG(gv::gamePad, R(self, iv::i));
  }
  return result;
}

// Stacks texts below each other through the game object's debugStringOffsetY. After a reset the
// first text lands 32 below the view's top, the next at 48, then 64.
GameValue* tdl_Script_DrawDebugString(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                      GameValue** args) {
  DebugTextStyle(self, other);
  double offset = DotR(gameres::object::game, iv::debugStringOffsetY);
  DebugText(self, other, B(self, bv::view_xview, 0) + 8, B(self, bv::view_yview, 0) + 32 + offset, Arg(argc, args, 0));
  DotSet(gameres::object::game, iv::debugStringOffsetY, DotR(gameres::object::game, iv::debugStringOffsetY) + 16);
  return result;
}

GameValue* tdl_Script_DrawFreeDebugString(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                          GameValue** args) {
  DebugTextStyle(self, other);
  DebugText(self, other, ArgR(argc, args, 0), ArgR(argc, args, 1), Arg(argc, args, 2));
  return result;
}

// Puts the next DrawDebugString back on the top line; without it the stack would keep growing
// downwards from frame to frame.
GameValue* tdl_Script_ResetDebugString(Instance*, Instance*, GameValue* result, int32_t, GameValue**) {
  DotSet(gameres::object::game, iv::debugStringOffsetY, 0);
  return result;
}

// Moves the instance's own offset by one per key press. Opposite keys pressed in the same step
// cancel out.
GameValue* tdl_Script_DebugMoveOffset(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (Pressed(self, other, 102)) Set(self, iv::offsetX, R(self, iv::offsetX) + 1);
  if (Pressed(self, other, 100)) Set(self, iv::offsetX, R(self, iv::offsetX) - 1);
  if (Pressed(self, other, 98)) Set(self, iv::offsetY, R(self, iv::offsetY) + 1);
  if (Pressed(self, other, 104)) Set(self, iv::offsetY, R(self, iv::offsetY) - 1);
  return result;
}

// Nudges the origin of the current sprite, and only while the game object's debugging flag is set.
// The origin belongs to the sprite resource, so every instance showing that sprite shifts with it.
GameValue* tdl_Script_CheckAdjustOffset(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (!True(DotR(gameres::object::game, iv::debugging))) return result;
  struct Nudge {
    int32_t key;
    double dx, dy;
  };
  for (const Nudge& n : {Nudge{104, 0, -1}, Nudge{100, -1, 0}, Nudge{102, 1, 0}, Nudge{98, 0, 1}}) {
    if (!Pressed(self, other, n.key)) continue;
    double sprite = B(self, bv::sprite_index);
    // The origin is read anew for each key, so two keys pressed in one step add up instead of the
    // second undoing the first.
    double xo = CallR(bf::sprite_get_xoffset, self, other, {sprite});
    double yo = CallR(bf::sprite_get_yoffset, self, other, {sprite});
    Call(bf::sprite_set_offset, self, other, {sprite, xo + n.dx, yo + n.dy});
  }
  return result;
}

// A jump in two phases, one step per call, picked by jumpUp. From jumpGrav -3 the rise moves y by
// -2, -1 and 0, then the fall adds 1, 2 and so on until y reaches origPosY.
GameValue* tdl_Script_CodeGraveYard(Instance* self, Instance*, GameValue* result, int32_t, GameValue**) {
  if (True(R(self, iv::jumpUp))) {
    if (Lt(R(self, iv::jumpGrav), 0)) {
      Set(self, iv::jumpGrav, R(self, iv::jumpGrav) + 1);
      // A fractional start such as -0.5 would step past zero to 0.5 and push the instance down
      // during the rise.
      if (Ge(R(self, iv::jumpGrav), 0)) Set(self, iv::jumpGrav, 0);
    }
    SetB(self, bv::x, R(self, iv::origPosX));
    SetB(self, bv::y, B(self, bv::y) + R(self, iv::jumpGrav));
    SetB(self, bv::image_index, 0);
    // The speed has run out, so the next call takes the falling branch, which starts from a
    // jumpGrav of 0.
    if (Ge(R(self, iv::jumpGrav), 0)) {
      Set(self, iv::dodgeFactor, 0);
      Set(self, iv::jumpUp, 0);
    }
  } else {
    SetB(self, bv::image_index, 1);
    SetB(self, bv::x, R(self, iv::origPosX));
    Set(self, iv::jumpGrav, R(self, iv::jumpGrav) + 1);
    // Caps the fall at 24 pixels per call.
    if (Gt(R(self, iv::jumpGrav), 24)) Set(self, iv::jumpGrav, 24);
    SetB(self, bv::y, B(self, bv::y) + R(self, iv::jumpGrav));
    if (Ge(B(self, bv::y), R(self, iv::origPosY))) {
      Set(self, iv::dodgeFactor, 1);
      SetB(self, bv::image_alpha, 1);
    }
  }
  return result;
}

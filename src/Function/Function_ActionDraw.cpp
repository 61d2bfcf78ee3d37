// The action library's drawing, score, lives, health, particle, sound and CD
// actions. Every text is built in a growable string, so no value or caption
// is cut or overruns a buffer.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "Background/Background.h"
#include "Font/Font.h"
#include "Function/ActionInternal.h"
#include "Function/FunctionState.h"
#include "Function/Function_Action.h"
#include "Function/Function_Highscore.h"
#include "Graphics/Draw.h"
#include "IO/Score.h"
#include "Object/Event.h"
#include "Particle/Particle.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Run/RunValues.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sound/Sound_Mci.h"
#include "Sprite/Sprite.h"

namespace action {
namespace {

// Colours here hold red in the lowest byte and blue in the third, so kRed is 0x0000FF and kBlue is
// 0xFF0000. White reads the same in either order; as the blend colour of the image calls below it
// leaves the image's own colours unchanged.
constexpr uint32_t kWhite = 0xFFFFFF;
// These two are sub-event numbers passed with EV_OTHER by A_SetLife and A_SetHealth when the value
// falls from above zero to zero or lower.
constexpr int32_t kNoMoreLives = 6;
constexpr int32_t kNoMoreHealth = 9;

// The built-in colours the health display names.
constexpr uint32_t kBlack = 0x000000, kGray = 0x808080, kSilver = 0xC0C0C0, kMaroon = 0x000080,
                   kGreen = 0x008000, kOlive = 0x008080, kNavy = 0x800000, kPurple = 0x800080, kTeal = 0x808000,
                   kRed = 0x0000FF, kLime = 0x00FF00, kYellow = 0x00FFFF, kBlue = 0xFF0000, kFuchsia = 0xFF00FF,
                   kAqua = 0xFFFF00;

// Back codes 0 to 17 (0 draws no background).
constexpr uint32_t kBackColours[] = {kBlack, kBlack,  kGray,   kSilver, kWhite,   kMaroon, kGreen, kOlive, kNavy,
                                     kPurple, kTeal, kRed,    kLime,   kYellow, kBlue,   kFuchsia, kAqua, kBlack};
// Bar codes 2 to 17: one colour for the minimum, middle and maximum.
constexpr uint32_t kBarColours[] = {kBlack, kGray, kSilver, kWhite, kMaroon, kGreen,   kOlive, kNavy,
                                    kPurple, kTeal, kRed,  kLime,  kYellow, kBlue, kFuchsia, kAqua};

std::string CaptionText(int argc, const GameValue* args, int i) { return Builtin_ArgTextOrEmpty(argc, args, i); }
// A caption kept as the run state keeps it: none for an argument without a text.
std::optional<std::string> CaptionOf(int argc, const GameValue* args, int i) {
  const char* text = Builtin_ArgText(argc, args, i);
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// The parameter xi is the index of the x argument, and y must be the one right after it.
// A_DrawText passes 1 because its text is argument 0, while A_DrawScore passes 0 and keeps its
// caption in argument 2.
void DrawTextAt(Instance* self, int argc, const GameValue* args, int xi, const std::string& text) {
  Text_Draw(PosX(self, argc, args, xi), PosY(self, argc, args, xi + 1), text.c_str(), -1, -1);
}

// ---- Particle slots -------------------------------------------------------------------

FunctionModuleState::Action& Slots() { return Function_State().action; }

// The one shared system is made when first needed and reused after that, so actions on types and
// emitters work without A_PartsystCreate having run. A negative id means there is none.
int32_t EnsureSystem() {
  if (Slots().system < 0) Slots().system = ParticleSystem_Create();
  return Slots().system;
}

// The slot a first argument names; false after an error for one outside 0..15.
bool SlotIndex(int argc, const GameValue* args, int i, const char* what, int32_t* out) {
  *out = Builtin_ArgRounded(argc, args, i);
  // The rounded number has been written to out even when it lies outside the range. Callers must
  // test the return value before they index a slot array with it.
  if (*out >= 0 && *out < FunctionModuleState::Action::kSlots) return true;
  Builtin_ReportError(std::string("The particle ") + what + " slot must lie in 0 to 15.");
  return false;
}

// The id of type slot t, made when the slot is empty; -1 after an error.
int32_t EnsureType(int argc, const GameValue* args, int i) {
  int32_t t;
  if (!SlotIndex(argc, args, i, "type", &t)) return -1;
  EnsureSystem();
  // Only a negative entry counts as empty; 0 is a valid id. A filled slot gives back the same
  // type, so several actions on one slot build up the settings of a single particle type.
  if (Slots().types[t] < 0) Slots().types[t] = ParticleType_Create();
  return Slots().types[t];
}

int32_t Int(int argc, const GameValue* args, int i) { return Builtin_ArgRounded(argc, args, i); }
float Single(int argc, const GameValue* args, int i) { return Builtin_ArgSingle(argc, args, i); }

// ---- Sounds ---------------------------------------------------------------------------

std::string FileNameOf(const CSound* s) { return s->file_name ? *s->file_name : std::string(); }

}  // namespace

// ---- Drawing ----------------------------------------------------------------------------

BUILTIN_ROUTINE(A_DrawSprite) {
  CSprite* s = Sprite_Data(Builtin_ArgRounded(argc, args, 0));
  if (!s) return Builtin_ReportError("Trying to draw a non-existing sprite.");
  // A negative image number stands for the instance's current image. Without an instance the
  // negative number stays and goes on to the frame choice.
  double image = Builtin_ArgReal(argc, args, 3);
  if (image < 0 && self) image = self->image_index;
  // The fraction is dropped downwards, so an image_index of 2.9 draws frame 2, as a slowly running
  // animation needs.
  const int32_t frame = Real_ToInt32(std::floor(image));
  s->DrawExt(frame, PosX(self, argc, args, 1), PosY(self, argc, args, 2), 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
}

BUILTIN_ROUTINE(A_DrawBackground) {
  CBackground* b = Background_Data(Builtin_ArgRounded(argc, args, 0));
  if (!b) return Builtin_ReportError("Trying to draw a non-existing background.");
  CRoom* room = Room_Current();
  // The room size is the area handed to the tiling; with no current room both sides are 0. One
  // flag, argument 3, switches tiling for both directions together.
  const float w = room ? static_cast<float>(room->width) : 0.0f, h = room ? static_cast<float>(room->height) : 0.0f;
  const bool tiled = Builtin_ArgFlag(argc, args, 3);
  b->DrawTiled(PosX(self, argc, args, 1), PosY(self, argc, args, 2), 1.0f, 1.0f, tiled, tiled, 0.0f, 0.0f, w, h,
               kWhite, 1.0f);
}

BUILTIN_ROUTINE(A_DrawText) { DrawTextAt(self, argc, args, 1, Builtin_ArgTextOrEmpty(argc, args, 0)); }

BUILTIN_ROUTINE(A_DrawTextTransformed) {
  Text_DrawTransformed(PosX(self, argc, args, 1), PosY(self, argc, args, 2), Builtin_ArgTextOrEmpty(argc, args, 0), -1,
                       -1, Single(argc, args, 3), Single(argc, args, 4), Single(argc, args, 5));
}

BUILTIN_ROUTINE(A_DrawRectangle) {
  Draw_Rectangle(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2),
                 PosY(self, argc, args, 3), Builtin_ArgFlag(argc, args, 4));
}

BUILTIN_ROUTINE(A_DrawGradientHor) {
  const uint32_t c1 = static_cast<uint32_t>(Int(argc, args, 4)), c2 = static_cast<uint32_t>(Int(argc, args, 5));
  // The four colours belong to the corners in turn around the rectangle from the top left. The
  // order c1, c2, c2, c1 gives the left side c1 and the right side c2, so the blend runs across.
  Draw_RectangleColour(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2),
                       PosY(self, argc, args, 3), c1, c2, c2, c1, false);
}

BUILTIN_ROUTINE(A_DrawGradientVert) {
  const uint32_t c1 = static_cast<uint32_t>(Int(argc, args, 4)), c2 = static_cast<uint32_t>(Int(argc, args, 5));
  // Here the two upper corners get c1 and the two lower ones c2, so the blend runs downwards.
  Draw_RectangleColour(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2),
                       PosY(self, argc, args, 3), c1, c1, c2, c2, false);
}

BUILTIN_ROUTINE(A_DrawEllipse) {
  Draw_Ellipse(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2),
               PosY(self, argc, args, 3), Builtin_ArgSingleFlag(argc, args, 4));
}

BUILTIN_ROUTINE(A_DrawEllipseGradient) {
  Draw_EllipseColour(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2),
                     PosY(self, argc, args, 3), static_cast<uint32_t>(Int(argc, args, 4)),
                     static_cast<uint32_t>(Int(argc, args, 5)), false);
}

BUILTIN_ROUTINE(A_DrawLine) {
  Draw_Line(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2), PosY(self, argc, args, 3));
}

BUILTIN_ROUTINE(A_DrawArrow) {
  Draw_Arrow(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2), PosY(self, argc, args, 3),
             Single(argc, args, 4));
}

BUILTIN_ROUTINE(A_DrawVariable) { DrawTextAt(self, argc, args, 1, Action_VariableText(Builtin_Arg(argc, args, 0))); }

BUILTIN_ROUTINE(A_DrawScore) {
  // No space is added between caption and number; the caption must bring its own. "Score: " with a
  // score of 50 draws "Score: 50", and an argument without text draws the number alone.
  DrawTextAt(self, argc, args, 0, CaptionText(argc, args, 2) + std::to_string(Run_Values().score));
}

BUILTIN_ROUTINE(A_DrawLife) {
  DrawTextAt(self, argc, args, 0, CaptionText(argc, args, 2) + std::to_string(Run_Values().lives));
}

BUILTIN_ROUTINE(A_DrawLifeImages) {
  CSprite* s = Sprite_Data(Builtin_ArgRounded(argc, args, 2));
  // A missing sprite draws nothing and reports nothing, unlike in A_DrawSprite.
  if (!s) return;
  const double w = s->width;
  const float y = PosY(self, argc, args, 1);
  // Each place is worked out from the start in double and narrowed only for the call, so rounding
  // does not build up along the row. With x = 10, a width of 16 and 3 lives the images stand at
  // 10, 26 and 42. The loop counts in 64 bits, so taking 1 from the lives cannot overflow, and
  // with zero or fewer lives nothing is drawn.
  const double x = PosX(self, argc, args, 0);
  // The lives are read again before every image, as a draw event may change them.
  for (int64_t i = 0; i <= static_cast<int64_t>(Run_Values().lives) - 1; ++i)
    s->DrawExt(0, static_cast<float>(x + static_cast<double>(i) * w), y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
}

BUILTIN_ROUTINE(A_DrawHealth) {
  const int32_t back_code = Int(argc, args, 4), bar_code = Int(argc, args, 5);
  // The range is tested before the table is read. Codes outside 0 to 17 fall back to black.
  const uint32_t back = back_code >= 0 && back_code < 18 ? kBackColours[back_code] : kBlack;
  // All three start as black, which is what a bar code outside 0 to 17 ends up with.
  uint32_t low = kBlack, mid = kBlack, high = kBlack;
  // Code 0 runs from red over yellow to lime and code 1 from black over gray to white. The single
  // colours start at code 2, so the table index is the code less 2: code 5 reads entry 3, white.
  // In the background table white is code 4, so the two sets of codes must not be mixed.
  if (bar_code == 0) low = kRed, mid = kYellow, high = kLime;
  else if (bar_code == 1) low = kBlack, mid = kGray, high = kWhite;
  else if (bar_code >= 2 && bar_code < 18) low = mid = high = kBarColours[bar_code - 2];
  // Argument 4 does two jobs: it picks the background colour and also switches the background on
  // from 0.5 upwards. The health is passed as it is stored, without being clamped here.
  Draw_Healthbar(PosX(self, argc, args, 0), PosY(self, argc, args, 1), PosX(self, argc, args, 2),
                 PosY(self, argc, args, 3), static_cast<float>(Run_Values().health), back, low, mid, high, 0,
                 Builtin_ArgReal(argc, args, 4) >= 0.5, true);
}

BUILTIN_ROUTINE(A_HighscoreShow) {
  CRoom* room = Room_Current();
  // The table is centred in the room, reaching 100 to each side. A room of 640 by 480 gives the
  // corners 220,140 and 420,340; with no current room the centre is 0,0.
  const int64_t cx = room ? room->width / 2 : 0, cy = room ? room->height / 2 : 0;
  constexpr int64_t kHalf = 100;
  GameValue corners[4] = {Value_Real(static_cast<double>(cx - kHalf)), Value_Real(static_cast<double>(cy - kHalf)),
                          Value_Real(static_cast<double>(cx + kHalf)), Value_Real(static_cast<double>(cy + kHalf))};
  GameValue scratch{};
  // The drawing is left to the script built-in, so the corners are wrapped as values the way a
  // script would pass them. Only the scratch result needs freeing, because reals own no memory.
  F_DrawHighscore(scratch, self, other, 4, corners);
  Value_Free(&scratch);
}

BUILTIN_ROUTINE(A_Colour) { Graphics_SetColour(static_cast<uint32_t>(Int(argc, args, 0))); }

BUILTIN_ROUTINE(A_Font) {
  Text_SetFont(Int(argc, args, 0));
  Text_SetHAlign(Int(argc, args, 1));
}

BUILTIN_ROUTINE(A_Effect) {
  // The last argument is passed on inverted: 0 makes the first parameter of Effect_Create true,
  // and 1 makes it false.
  Effect_Create(Builtin_ArgReal(argc, args, 5) < 0.5, Int(argc, args, 0), PosX(self, argc, args, 1),
                PosY(self, argc, args, 2), Int(argc, args, 3), Int(argc, args, 4));
}

// ---- Score, lives, health ---------------------------------------------------------------

BUILTIN_ROUTINE(A_SetScore) {
  const int32_t v = Int(argc, args, 0);
  // The relative sum goes through AddWrapped because plain signed overflow is undefined in C++. A
  // script can reach the limit simply by adding large amounts.
  Run_Values().score = Relative() ? AddWrapped(Run_Values().score, v) : v;
}

BUILTIN_ROUTINE(A_IfScore) {
  Builtin_SetBool(result, CompareByCode(Run_Values().score, Builtin_ArgReal(argc, args, 0), Int(argc, args, 1)));
}

BUILTIN_ROUTINE(A_SetLife) {
  const int32_t before = Run_Values().lives, v = Int(argc, args, 0);
  Run_Values().lives = Relative() ? AddWrapped(before, v) : v;
  // The event runs only on the step from above zero to zero or below. Going from 3 to 0 raises it,
  // while going from 0 to -1 does not, so it is not repeated while the lives stay used up. The new
  // count is stored first, so the event sees it and may set the lives again.
  if (before > 0 && Run_Values().lives <= 0) Event_PerformAll(EV_OTHER, kNoMoreLives);
}

BUILTIN_ROUTINE(A_IfLife) {
  Builtin_SetBool(result, CompareByCode(Run_Values().lives, Builtin_ArgReal(argc, args, 0), Int(argc, args, 1)));
}

BUILTIN_ROUTINE(A_SetHealth) {
  const double before = Run_Values().health, v = Builtin_ArgReal(argc, args, 0);
  // Health is a real and is neither rounded nor held within bounds here: 90 plus a relative 20
  // gives 110.
  Run_Values().health = Relative() ? before + v : v;
  // The rule is the same as for lives, but fractions count as health left: falling from 100 to 0.5
  // raises nothing, and falling from 0.5 to 0 raises the event.
  if (before > 0 && Run_Values().health <= 0) Event_PerformAll(EV_OTHER, kNoMoreHealth);
}

BUILTIN_ROUTINE(A_IfHealth) {
  Builtin_SetBool(result, CompareByCode(Run_Values().health, Builtin_ArgReal(argc, args, 0), Int(argc, args, 1)));
}

BUILTIN_ROUTINE(A_SetCaption) {
  // Each call replaces all three flags and all three captions together, so a caller must pass
  // every one it wants to keep. A flag is on only when its argument rounds to exactly 1.
  RunValues& run = Run_Values();
  run.captions_changed = 1;
  run.show_score = Int(argc, args, 0) == 1;
  run.caption_score = CaptionOf(argc, args, 1);
  run.show_lives = Int(argc, args, 2) == 1;
  run.caption_lives = CaptionOf(argc, args, 3);
  run.show_health = Int(argc, args, 4) == 1;
  run.caption_health = CaptionOf(argc, args, 5);
}

BUILTIN_ROUTINE(A_HighscoreClear) { Score_Clear(); }

// ---- Particles ------------------------------------------------------------------------

BUILTIN_ROUTINE(A_PartsystCreate) {
  // An existing system is emptied and given a new depth rather than joined by a second one. The
  // slots are then set to -1, so the next action on a slot makes a fresh type or emitter.
  const int32_t system = EnsureSystem();
  ParticleSystem_Clear(system);
  ParticleSystem_Depth(system, static_cast<float>(Int(argc, args, 0)));
  // The types and emitters the slots held are left as they are.
  for (int i = 0; i < FunctionModuleState::Action::kSlots; ++i) Slots().types[i] = Slots().emitters[i] = -1;
}

BUILTIN_ROUTINE(A_PartsystDestroy) {
  if (Slots().system < 0) return;
  ParticleSystem_Destroy(Slots().system);
  // The id must be dropped once the system is destroyed. EnsureSystem would otherwise keep handing
  // out a system that no longer exists, instead of making a new one.
  Slots().system = -1;
}

BUILTIN_ROUTINE(A_PartsystClear) {
  // Clearing does not make a system just to empty it, so this skips EnsureSystem.
  if (Slots().system >= 0) Particles_Clear(Slots().system);
}

BUILTIN_ROUTINE(A_ParttypeCreateOld) {
  const int32_t type = EnsureType(argc, args, 0);
  // A negative id means SlotIndex has already reported the bad slot, so the routine only has to
  // leave. The other type actions rely on the same rule.
  if (type < 0) return;
  ParticleType_Shape(type, Int(argc, args, 1));
  // The two zeros are the change and the wobble of the size, so particles of this older form keep
  // the size they start with. A_ParttypeCreate takes the change from its argument 5.
  ParticleType_Size(type, Single(argc, args, 2), Single(argc, args, 3), 0.0f, 0.0f);
  ParticleType_Colour2(type, Int(argc, args, 4), Int(argc, args, 5));
}

BUILTIN_ROUTINE(A_ParttypeCreate) {
  const int32_t type = EnsureType(argc, args, 0);
  if (type < 0) return;
  ParticleType_Shape(type, Int(argc, args, 1));
  ParticleType_Sprite(type, Int(argc, args, 2), true, false, false);
  ParticleType_Size(type, Single(argc, args, 3), Single(argc, args, 4), Single(argc, args, 5), 0.0f);
}

BUILTIN_ROUTINE(A_ParttypeColour) {
  const int32_t type = EnsureType(argc, args, 0);
  if (type < 0) return;
  // Argument 1 chooses how the two colours are used: 0 mixes them, and other values go from the
  // first to the second. The alpha pair is set in both cases.
  if (Int(argc, args, 1) == 0) ParticleType_ColourMix(type, Int(argc, args, 2), Int(argc, args, 3));
  else ParticleType_Colour2(type, Int(argc, args, 2), Int(argc, args, 3));
  ParticleType_Alpha2(type, Single(argc, args, 4), Single(argc, args, 5));
}

BUILTIN_ROUTINE(A_ParttypeLife) {
  const int32_t type = EnsureType(argc, args, 0);
  if (type >= 0) ParticleType_Life(type, Int(argc, args, 1), Int(argc, args, 2));
}

BUILTIN_ROUTINE(A_ParttypeSpeed) {
  const int32_t type = EnsureType(argc, args, 0);
  if (type < 0) return;
  // Argument 5 is a friction, given as a positive number, while the type stores a change of speed
  // for each step. It is therefore negated: a friction of 0.1 becomes a change of -0.1.
  ParticleType_Speed(type, Single(argc, args, 1), Single(argc, args, 2), -Single(argc, args, 5), 0.0f);
  ParticleType_Direction(type, Single(argc, args, 3), Single(argc, args, 4), 0.0f, 0.0f);
}

BUILTIN_ROUTINE(A_ParttypeGravity) {
  const int32_t type = EnsureType(argc, args, 0);
  if (type >= 0) ParticleType_Gravity(type, Single(argc, args, 1), Single(argc, args, 2));
}

BUILTIN_ROUTINE(A_ParttypeSecondary) {
  int32_t step_slot, death_slot;
  const int32_t type = EnsureType(argc, args, 0);
  // Both other slots are checked before anything is set, so a bad number leaves the type without a
  // half-made change. The checks stop at the first failure, so only one error is reported.
  if (type < 0 || !SlotIndex(argc, args, 1, "type", &step_slot) || !SlotIndex(argc, args, 3, "type", &death_slot))
    return;
  // Only the type in argument 0 is made on demand. The step and death slots are passed on as they
  // stand, so their types should be created beforehand.
  ParticleType_Step(type, Int(argc, args, 2), Slots().types[step_slot]);
  ParticleType_Death(type, Int(argc, args, 4), Slots().types[death_slot]);
}

BUILTIN_ROUTINE(A_PartemitCreate) {
  int32_t e;
  // The slot is checked before the system is asked for, so a bad number does not create a system
  // as a side effect.
  if (!SlotIndex(argc, args, 0, "emitter", &e)) return;
  const int32_t system = EnsureSystem();
  // The emitter is made only for an empty slot, but its region is set on every call. Calling this
  // again for the same slot therefore moves the emitter instead of adding another.
  if (Slots().emitters[e] < 0) Slots().emitters[e] = Emitter_Create(system);
  Emitter_Region(system, Slots().emitters[e], Single(argc, args, 2), Single(argc, args, 3), Single(argc, args, 4),
                 Single(argc, args, 5), Int(argc, args, 1), 0);
}

BUILTIN_ROUTINE(A_PartemitDestroy) {
  int32_t e;
  if (!SlotIndex(argc, args, 0, "emitter", &e)) return;
  const int32_t system = EnsureSystem();
  // The slot keeps the id: a later create sets the region of that emitter.
  if (Slots().emitters[e] >= 0) Emitter_Destroy(system, Slots().emitters[e]);
}

// Bursts and streams need the same checks and differ only in the final call, so that call is a
// template parameter. Both slot numbers are checked first, then the system is ensured, and an
// empty emitter slot is an error rather than being filled, because an emitter needs a region.
template <void (*Emit)(int32_t, int32_t, int32_t, int32_t)>
BUILTIN_ROUTINE(A_PartemitEmit) {
  int32_t e, t;
  if (!SlotIndex(argc, args, 0, "emitter", &e) || !SlotIndex(argc, args, 1, "type", &t)) return;
  const int32_t system = EnsureSystem();
  if (Slots().emitters[e] < 0) return Builtin_ReportError("The particle emitter must first be created.");
  Emit(system, Slots().emitters[e], Slots().types[t], Int(argc, args, 2));
}

BUILTIN_ROUTINE(A_PartemitBurst) { A_PartemitEmit<Emitter_Burst>(result, self, other, argc, args); }
BUILTIN_ROUTINE(A_PartemitStream) { A_PartemitEmit<Emitter_Stream>(result, self, other, argc, args); }

// ---- Sounds and CD audio --------------------------------------------------------------------

namespace {
// These are compared with the answer of Audio_GetType. A type that matches neither makes A_Sound
// and A_EndSound do nothing, without an error.
constexpr int32_t kAudioSimple = 0;
constexpr int32_t kAudioStreamed = 1;
}  // namespace

BUILTIN_ROUTINE(A_Sound) {
  const int32_t sound = Int(argc, args, 0);
  const bool loop = Builtin_ArgFlag(argc, args, 1);
  // Two sound systems share this action. When the audio engine is enabled it handles the call
  // alone and returns, so the older path below, with its error for a missing sound, runs only when
  // the engine is off.
  if (Audio_Enabled()) {
    const int32_t type = Audio_GetType(sound);
    if (type == kAudioSimple) Audio_PlaySimpleSound(sound, 1.0f, loop ? 1 : 0);
    else if (type == kAudioStreamed) Audio_PlayMusic(sound, loop ? 1 : 0);
    return;
  }
  CSound* s = Sound_Data(sound);
  if (!s) return Builtin_ReportError("Trying to play non-existing sound.");
  Sound_Play(FileNameOf(s), s->GetSoundId(), loop);
}

BUILTIN_ROUTINE(A_EndSound) {
  const int32_t sound = Int(argc, args, 0);
  if (Audio_Enabled()) {
    const int32_t type = Audio_GetType(sound);
    // A simple sound is stopped by its index. For a streamed one the music as a whole is stopped,
    // whichever streamed sound was named, because Audio_StopMusic takes no index.
    if (type == kAudioSimple) Audio_StopSoundOrVoice(sound);
    else if (type == kAudioStreamed) Audio_StopMusic();
    return;
  }
  CSound* s = Sound_Data(sound);
  if (!s) return Builtin_ReportError("Trying to stop non-existing sound.");
  Sound_Stop(FileNameOf(s), s->GetSoundId());
}

BUILTIN_ROUTINE(A_IfSound) {
  const int32_t sound = Int(argc, args, 0);
  if (Audio_Enabled()) return Builtin_SetBool(result, Audio_IsPlaying(sound));
  CSound* s = Sound_Data(sound);
  // Asking about a missing sound answers false rather than reporting an error, unlike playing or
  // stopping one. The null test must stay first, since FileNameOf reads through the pointer.
  Builtin_SetBool(result, s && Sound_IsPlaying(FileNameOf(s), s->GetSoundId()));
}

BUILTIN_ROUTINE(A_CdPlay) { CD_Play(Int(argc, args, 0), Int(argc, args, 1)); }
BUILTIN_ROUTINE(A_CdStop) { CD_Stop(); }
BUILTIN_ROUTINE(A_CdPause) { CD_Pause(); }
BUILTIN_ROUTINE(A_CdResume) { CD_Resume(); }
BUILTIN_ROUTINE(A_CdPresent) { Builtin_SetBool(result, CD_Present()); }
BUILTIN_ROUTINE(A_CdPlaying) { Builtin_SetBool(result, CD_Playing()); }

}  // namespace action

std::string Action_VariableText(const GameValue& v) {
  if (v.IsString()) return v.Text();
  const double r = v.Real();
  // A real equal to its own rounding is whole, so 5.0 gives "5". A fraction such as 3.14159 is cut
  // to two decimals and padded to ten characters, giving six spaces before "3.14". NaN never
  // equals itself and so takes the second form.
  const double whole = Real_RoundEven(r);
  // "%d" only where the value is a 32-bit whole number; anything wider is a real.
  if (r == whole && std::fabs(whole) <= 2147483647.0) return std::to_string(static_cast<int32_t>(whole));
  // The first call only measures, so the string gets exactly the length needed however large the
  // number is. The second may write one character more, the closing zero, which lands on the
  // string's own terminator. A negative count, meaning failure, leaves an empty text.
  const int n = std::snprintf(nullptr, 0, "%10.2f", r);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, "%10.2f", r);
  return text;
}

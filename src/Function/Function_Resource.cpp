// The resource family's registration and its sprite and background groups; the
// later groups live in their own sources (Function/ResourceInternal.h).
//
// Screen and surface grabs need the graphics device's read-back, which is not
// reachable from here: those built-ins behave as when the grab gives nothing.
#include "Function/Function_Resource.h"

#include "Background/Background.h"
#include "Base/Console.h"
#include "Function/BuiltinArgs.h"
#include "Function/ResourceInternal.h"
#include "Graphics/ImageFile.h"
#include "File/FileData.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Sprite/Sprite.h"

// The convention for built-ins that act on an existing resource: its index is argument 0, rounded
// to an integer.
int32_t Resource_Index(int argc, const GameValue* args) { return Builtin_ArgRounded(argc, args, 0); }

namespace {

int32_t ResourceIndex(int argc, GameValue* args) { return Resource_Index(argc, args); }

// Every instance of the current room showing the sprite, active or not,
// recomputes its box at its next use.
void Sprite_MarkInstanceBoxes(int32_t sprite) {
  CRoom* room = Room_Current();
  if (!room) return;
  // The setters for offset, box mode, box and precision call this after their change; without it
  // an instance could go on using a box worked out from the old geometry.
  for (InstanceList* list : {&room->active, &room->deactivated})
    for (Instance* inst = list->head; inst; inst = inst->next)
      if (inst->sprite_index == sprite) inst->bbox_dirty = 1;
}

// Answers -1, the same value the getters below give for a missing resource, after a line on the
// console.
void Unsupported(GameValue& result) {
  RunnerConsole().Output("unsupported function");
  Builtin_SetReal(result, -1);
}

// The encode comes first and && skips the write when it fails, so a failed encode leaves an
// existing file alone. The save built-ins below ignore the returned flag.
bool WritePng(const char* name, const CBitmap32& image) {
  std::vector<uint8_t> png;
  return ImageFile_EncodePng(image.CreateRGBA().data(), image.GetWidth(), image.GetHeight(), &png) &&
         File_Write(name, png.data(), png.size());
}

// ---- Sprites ----------------------------------------------------------------------

BUILTIN_ROUTINE(F_SpriteName) { Builtin_SetText(result, Sprite_GetName(ResourceIndex(argc, args))); }
BUILTIN_ROUTINE(F_SpriteExists) { Builtin_SetBool(result, Sprite_Exists(ResourceIndex(argc, args))); }

// The field is a template argument, so each table row picks its field without a routine of its
// own. A missing sprite answers -1, which a script cannot tell from a field that really holds -1,
// such as an origin set to -1.
template <int32_t CSprite::*Field>
BUILTIN_ROUTINE(F_SpriteGetInt) {
  Builtin_SetReal(result, -1);
  if (const CSprite* s = Sprite_Data(ResourceIndex(argc, args))) Builtin_SetReal(result, s->*Field);
}

// Has three outcomes: 1 or 0 for the flag, and -1 when the sprite does not exist.
template <bool CSprite::*Field>
BUILTIN_ROUTINE(F_SpriteGetFlag) {
  Builtin_SetReal(result, -1);
  if (const CSprite* s = Sprite_Data(ResourceIndex(argc, args))) Builtin_SetReal(result, s->*Field ? 1 : 0);
}

BUILTIN_ROUTINE(F_SpriteCollisionMask) {
  CSprite* s = Sprite_Data(ResourceIndex(argc, args));
  // Builtin_ReportError returns void, so a routine can report and leave in one statement; the same
  // form recurs below.
  if (!s) return Builtin_ReportError("Trying to save non-existing sprite bitmap.");
  // Switched on before the call, so SetCollisionMask already finds the sprite in precise mode.
  s->precise = true;
  const FrameBox box{Builtin_ArgRounded(argc, args, 3), Builtin_ArgRounded(argc, args, 4),
                     Builtin_ArgRounded(argc, args, 5), Builtin_ArgRounded(argc, args, 6)};
  s->SetCollisionMask(Builtin_ArgStrictFlag(argc, args, 1), Builtin_ArgRounded(argc, args, 2), box,
                      Builtin_ArgRounded(argc, args, 7), Builtin_ArgRounded(argc, args, 8));
}

// Stands behind table rows that are accepted but have no effect, such as the cache sizes; scripts
// get 0 and carry on.
BUILTIN_ROUTINE(F_Nothing) { Builtin_SetReal(result, 0); }

BUILTIN_ROUTINE(F_SpriteSetOffset) {
  const int32_t index = ResourceIndex(argc, args);
  CSprite* s = Sprite_Data(index);
  // The setters pass over a missing sprite in silence, whereas replace, delete, duplicate and
  // merge report it.
  if (!s) return;
  s->xorigin = Builtin_ArgRounded(argc, args, 1);
  s->yorigin = Builtin_ArgRounded(argc, args, 2);
  // Comes after both origin values are stored; the index, not the sprite pointer, is what
  // instances are matched by.
  Sprite_MarkInstanceBoxes(index);
}

BUILTIN_ROUTINE(F_SpriteSetBboxMode) {
  const int32_t index = ResourceIndex(argc, args);
  CSprite* s = Sprite_Data(index);
  if (!s) return;
  s->SetBoundingBoxMode(Builtin_ArgRounded(argc, args, 1));
  Sprite_MarkInstanceBoxes(index);
}

BUILTIN_ROUTINE(F_SpriteSetBbox) {
  const int32_t index = ResourceIndex(argc, args);
  CSprite* s = Sprite_Data(index);
  if (!s) return;
  s->SetBoundingBox({Builtin_ArgRounded(argc, args, 1), Builtin_ArgRounded(argc, args, 2),
                     Builtin_ArgRounded(argc, args, 3), Builtin_ArgRounded(argc, args, 4)});
  Sprite_MarkInstanceBoxes(index);
}

BUILTIN_ROUTINE(F_SpriteSetPrecise) {
  const int32_t index = ResourceIndex(argc, args);
  CSprite* s = Sprite_Data(index);
  if (!s) return;
  s->SetPrecise(Builtin_ArgFlag(argc, args, 1));
  Sprite_MarkInstanceBoxes(index);
}

BUILTIN_ROUTINE(F_SpriteSetAlphaFromSprite) {
  CSprite* s = Sprite_Data(ResourceIndex(argc, args));
  const CSprite* from = Sprite_Data(Builtin_ArgRounded(argc, args, 1));
  // Needs both sprites; if either is missing nothing changes and nothing is reported. The source
  // is taken as const.
  if (s && from) s->SetAlphaFrom(*from);
}

BUILTIN_ROUTINE(F_SpriteAdd) {
  const char* name = Builtin_ArgText(argc, args, 0);
  int32_t index;
  // The argument count alone selects the form: exactly 8 is the long one, and any other count is
  // read with the short layout.
  if (argc == 8) {
    index = Sprite_Add(name, Builtin_ArgRounded(argc, args, 1), Builtin_ArgFlag(argc, args, 2),
                       Builtin_ArgFlag(argc, args, 3), Builtin_ArgStrictFlag(argc, args, 4),
                       Builtin_ArgStrictFlag(argc, args, 5), Builtin_ArgRounded(argc, args, 6),
                       Builtin_ArgRounded(argc, args, 7));
  } else {
    // The short form lacks two of the long form's flags and passes false in their places, so
    // script argument 2 lands in the fourth parameter and the origin is read from arguments 4 and
    // 5.
    index = Sprite_Add(name, Builtin_ArgRounded(argc, args, 1), false, Builtin_ArgFlag(argc, args, 2),
                       Builtin_ArgStrictFlag(argc, args, 3), false, Builtin_ArgRounded(argc, args, 4),
                       Builtin_ArgRounded(argc, args, 5));
  }
  Builtin_SetReal(result, index);
}

// The rectangle's four arguments start at `at`; a surface id comes before them.
bool GrabArgs(int argc, GameValue* args, int at, bool surface, GrabbedImage* image) {
  // With a surface and at = 1, argument 0 is the surface id and arguments 1 to 4 are x, y, w and
  // h. Callers with a surface therefore need at to be 1 or more, because the id is read from at -
  // 1.
  const int32_t x = Builtin_ArgRounded(argc, args, at), y = Builtin_ArgRounded(argc, args, at + 1);
  const int32_t w = Builtin_ArgRounded(argc, args, at + 2), h = Builtin_ArgRounded(argc, args, at + 3);
  return surface ? Sprite_GrabSurface(Builtin_ArgRounded(argc, args, at - 1), x, y, w, h, image)
                 : Sprite_GrabScreen(x, y, w, h, image);
}

// x, y, w, h, then removeback, smooth, xorig, yorig; or the long form with
// precise, transparent, smooth, preload before the origin.
void SpriteCreateFromGrab(int argc, GameValue* args, GameValue& result, bool surface, int long_count) {
  // The sprite is made and its index answered before the grab, so a grab that gives nothing still
  // leaves the script with a valid index to an empty sprite.
  const int32_t index = Sprite_CreateEmpty();
  Builtin_SetReal(result, index);
  // A leading surface id shifts every later argument by one: the short form's origin is at
  // arguments 6 and 7 for the screen, and at 7 and 8 for a surface.
  const int at = surface ? 1 : 0;
  GrabbedImage image;
  if (!GrabArgs(argc, args, at, surface, &image)) return;
  CSprite* s = Sprite_Data(index);
  // The long form is four rectangle values, four flags and two origin values, so 10 arguments, or
  // 11 with the surface id. Other counts are read as the short form.
  if (argc == long_count) {
    s->CreateFromScreen(image, Builtin_ArgStrictFlag(argc, args, at + 4), Builtin_ArgStrictFlag(argc, args, at + 5),
                        Builtin_ArgStrictFlag(argc, args, at + 6), Builtin_ArgStrictFlag(argc, args, at + 7),
                        Builtin_ArgRounded(argc, args, at + 8), Builtin_ArgRounded(argc, args, at + 9), surface);
  } else {
    const bool removeback = Builtin_ArgStrictFlag(argc, args, at + 4);
    // The short form has no precise or preload argument: precise is always on, and preload is on
    // for the screen and off for a surface. The last flag is the opposite of removeback, where the
    // long form passes whether the source is a surface.
    s->CreateFromScreen(image, true, removeback, Builtin_ArgStrictFlag(argc, args, at + 5), !surface,
                        Builtin_ArgRounded(argc, args, at + 6), Builtin_ArgRounded(argc, args, at + 7), !removeback);
  }
}

void SpriteAddFromGrab(int argc, GameValue* args, bool surface) {
  // The target is looked up before the grab, so no pixels are fetched for a sprite that does not
  // exist.
  CSprite* s = Sprite_Data(ResourceIndex(argc, args));
  if (!s) return Builtin_ReportError("Trying to add to non-existing sprite.");
  // Argument 0 is the sprite here, so the rectangle starts at 1, or at 2 when the surface id sits
  // between them.
  const int at = surface ? 2 : 1;
  GrabbedImage image;
  // A grab that gives nothing leaves the sprite's existing frames as they were.
  if (!GrabArgs(argc, args, at, surface, &image)) return;
  const bool removeback = Builtin_ArgStrictFlag(argc, args, at + 4);
  s->AddFromScreen(image, removeback, Builtin_ArgStrictFlag(argc, args, at + 5), !removeback);
}

BUILTIN_ROUTINE(F_SpriteCreateFromScreen) { SpriteCreateFromGrab(argc, args, result, false, 10); }
BUILTIN_ROUTINE(F_SpriteCreateFromSurface) { SpriteCreateFromGrab(argc, args, result, true, 11); }
BUILTIN_ROUTINE(F_SpriteAddFromScreen) { SpriteAddFromGrab(argc, args, false); }
BUILTIN_ROUTINE(F_SpriteAddFromSurface) { SpriteAddFromGrab(argc, args, true); }

BUILTIN_ROUTINE(F_SpriteReplace) {
  // Set first so that each early return below answers 0.
  Builtin_SetReal(result, 0);
  const int32_t index = ResourceIndex(argc, args);
  if (!Sprite_Exists(index)) return Builtin_ReportError("Trying to replace non-existing sprite.");
  // Counts and kinds are checked here before any argument is used: one string at position 1 and
  // reals elsewhere, in a call of exactly 7 or 9 arguments.
  if (argc != 7 && argc != 9) return Builtin_ReportError("sprite_replace: illegal argument count");
  // The whole kind word is compared.
  for (int i = 0; i < argc; ++i)
    if (args[i].kind != static_cast<uint32_t>(i == 1 ? VALUE_STRING : VALUE_REAL))
      return Builtin_ReportError("sprite_replace: illegal argument type");
  const char* name = Builtin_ArgText(argc, args, 1);
  bool ok;
  if (argc == 9) {
    ok = Sprite_Replace(index, name, Builtin_ArgRounded(argc, args, 2), Builtin_ArgFlag(argc, args, 3),
                        Builtin_ArgFlag(argc, args, 4), Builtin_ArgStrictFlag(argc, args, 5),
                        Builtin_ArgStrictFlag(argc, args, 6), Builtin_ArgRounded(argc, args, 7),
                        Builtin_ArgRounded(argc, args, 8));
  } else {
    // The short form fills the two missing flags with true, where sprite_add's short form passes
    // false. Keep the two apart when changing either.
    ok = Sprite_Replace(index, name, Builtin_ArgRounded(argc, args, 2), true, Builtin_ArgStrictFlag(argc, args, 3),
                        Builtin_ArgStrictFlag(argc, args, 4), true, Builtin_ArgRounded(argc, args, 5),
                        Builtin_ArgRounded(argc, args, 6));
  }
  Builtin_SetBool(result, ok);
}

BUILTIN_ROUTINE(F_Unsupported) { Unsupported(result); }

// The checks sprite_save and sprite_save_strip share; the sprite when they pass.
const CSprite* SaveTarget(int argc, GameValue* args, int name_arg) {
  const CSprite* s = Sprite_Data(ResourceIndex(argc, args));
  if (!s) {
    Builtin_ReportError("Trying to save non-existing sprite bitmap.");
    return nullptr;
  }
  // The name is argument 1 for the strip, but 2 for sprite_save, whose argument 1 is the frame.
  const char* name = Builtin_ArgText(argc, args, name_arg);
  // Null and empty names are refused alike, which is why the callers can fetch the same text again
  // without testing it.
  if (!name || !*name) {
    Builtin_ReportError("Trying to save sprite bitmap to empty image file name.");
    return nullptr;
  }
  return s;
}

BUILTIN_ROUTINE(F_SpriteSaveStrip) {
  const CSprite* s = SaveTarget(argc, args, 1);
  // A missing sprite or name has already been reported by SaveTarget; a sprite without frames ends
  // here with no message.
  if (!s || s->frame_count < 1) return;
  std::vector<uint32_t> strip;
  int32_t w = 0, h = 0;
  // The bitmap list must be at least as long as frame_count before the loop asks for frames by
  // number. The loop then stops at the first frame that is absent or invalid.
  bool whole = s->bitmaps.size() >= static_cast<size_t>(s->frame_count);
  for (int32_t f = 0; whole && f < s->frame_count; ++f) whole = s->FrameBitmap(f) && s->FrameBitmap(f)->Valid();
  // One bad frame refuses the whole strip, so no partial image is written. StripPixels runs only
  // after the frames have passed, and it supplies the pixels and the size used below.
  if (!whole || !s->StripPixels(&strip, &w, &h)) {
    RunnerConsole().Output("sprite_save_strip() failed - Missing bitmap data\n");
    return;
  }
  // The joined pixels are wrapped in a bitmap so that strips and single frames go through the same
  // PNG writer.
  WritePng(Builtin_ArgText(argc, args, 1), CBitmap32::FromPixels(strip.data(), w, h, false, false, true));
}

BUILTIN_ROUTINE(F_SpriteSave) {
  const CSprite* s = SaveTarget(argc, args, 2);
  if (!s) return;
  const int32_t frame = Builtin_ArgRounded(argc, args, 1);
  // Frame numbers are not wrapped: for a sprite with 4 frames, both 4 and -1 give null and end in
  // the message below.
  const CBitmap32* b = frame >= 0 && frame < s->frame_count ? s->FrameBitmap(frame) : nullptr;
  if (!b || !b->Valid()) {
    RunnerConsole().Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  WritePng(Builtin_ArgText(argc, args, 2), *b);
}

BUILTIN_ROUTINE(F_SpriteDelete) {
  // Stays the answer when the sprite does not exist; otherwise the outcome of the delete replaces
  // it.
  Builtin_SetReal(result, 0);
  const int32_t index = ResourceIndex(argc, args);
  if (!Sprite_Exists(index)) return Builtin_ReportError("Trying to delete non-existing sprite.");
  Builtin_SetBool(result, Sprite_Delete(index));
}

BUILTIN_ROUTINE(F_SpriteDuplicate) {
  // A missing source answers 0 here, not the -1 of the getters; on the normal path the duplicate's
  // index replaces it.
  Builtin_SetReal(result, 0);
  const int32_t index = ResourceIndex(argc, args);
  if (!Sprite_Exists(index)) return Builtin_ReportError("Trying to duplicate non-existing sprite.");
  Builtin_SetReal(result, Sprite_Duplicate(index));
}

BUILTIN_ROUTINE(F_SpriteAssign) {
  // There is no existence check of its own: Sprite_Assign judges both indices, and one message
  // covers whatever made it fail.
  if (!Sprite_Assign(ResourceIndex(argc, args), Builtin_ArgRounded(argc, args, 1)))
    Builtin_ReportError("Error assigning a sprite.");
}

BUILTIN_ROUTINE(F_SpriteMerge) {
  CSprite* to = Sprite_Data(ResourceIndex(argc, args));
  if (!to) return Builtin_ReportError("Trying to merge to non-existing sprite.");
  // The target is checked first, so when both sprites are missing only the target is reported.
  const CSprite* from = Sprite_Data(Builtin_ArgRounded(argc, args, 1));
  if (!from) return Builtin_ReportError("Trying to merge from non-existing sprite.");
  to->Merge(*from);
}

// ---- Backgrounds --------------------------------------------------------------------

BUILTIN_ROUTINE(F_BackgroundName) { Builtin_SetText(result, Background_GetName(ResourceIndex(argc, args))); }
BUILTIN_ROUTINE(F_BackgroundExists) { Builtin_SetBool(result, Background_Exists(ResourceIndex(argc, args))); }

// Repeats the sprite getter because a member pointer is tied to its class; again -1 means the
// background does not exist.
template <int32_t CBackground::*Field>
BUILTIN_ROUTINE(F_BackgroundGetInt) {
  Builtin_SetReal(result, -1);
  if (const CBackground* b = Background_Data(ResourceIndex(argc, args))) Builtin_SetReal(result, b->*Field);
}

// As for sprites, the flag reads 1 or 0 and a missing background reads -1.
template <bool CBackground::*Field>
BUILTIN_ROUTINE(F_BackgroundGetFlag) {
  Builtin_SetReal(result, -1);
  if (const CBackground* b = Background_Data(ResourceIndex(argc, args))) Builtin_SetReal(result, b->*Field ? 1 : 0);
}

BUILTIN_ROUTINE(F_BackgroundSetAlphaFromBackground) {
  CBackground* b = Background_Data(ResourceIndex(argc, args));
  const CBackground* from = Background_Data(Builtin_ArgRounded(argc, args, 1));
  // Does nothing, without a report, unless both backgrounds exist.
  if (b && from) b->SetAlphaFrom(*from);
}

BUILTIN_ROUTINE(F_BackgroundCreateColour) {
  const int32_t index = Background_CreateEmpty();
  Builtin_SetReal(result, index);
  // The optional fourth argument defaults to true, so the three-argument call behaves like one
  // that passes true.
  Background_Data(index)->CreateColour(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                                       Builtin_ArgRounded(argc, args, 2),
                                       argc == 4 ? Builtin_ArgStrictFlag(argc, args, 3) : true);
}

BUILTIN_ROUTINE(F_BackgroundReplace) {
  Builtin_SetReal(result, 0);
  const int32_t index = ResourceIndex(argc, args);
  if (!Background_Exists(index)) return Builtin_ReportError("Trying to replace non-existing background.");
  // Preload is taken from the script only with exactly 5 arguments; any other count means true.
  const bool preload = argc == 5 ? Builtin_ArgStrictFlag(argc, args, 4) : true;
  Builtin_SetBool(result, Background_Replace(index, Builtin_ArgText(argc, args, 1), Builtin_ArgFlag(argc, args, 2),
                                             Builtin_ArgFlag(argc, args, 3), preload));
}

BUILTIN_ROUTINE(F_BackgroundCreateFromScreen) {
  const int32_t index = Background_CreateEmpty();
  Builtin_SetReal(result, index);
  // The count is checked after the background is made, so a call with another count still answers
  // the index of an empty background.
  if (argc != 6 && argc != 7) return;
  GrabbedImage image;
  // There is no surface id and no target index, so the rectangle is arguments 0 to 3 and the flags
  // start at 4.
  if (!GrabArgs(argc, args, 0, false, &image)) return;
  const bool transparent = Builtin_ArgStrictFlag(argc, args, 4), smooth = Builtin_ArgStrictFlag(argc, args, 5);
  // Left out, preload is off here, unlike in background_add and background_replace, where it
  // defaults to on.
  const bool preload = argc == 7 && Builtin_ArgStrictFlag(argc, args, 6);
  // The last flag can be true only in the six-argument form without transparency; with seven
  // arguments it is false whatever the flags say.
  Background_Data(index)->CreateFromPixels(image.pixels.data(), image.w, image.h, transparent, smooth, preload,
                                           argc == 6 && !transparent);
}

BUILTIN_ROUTINE(F_BackgroundCreateFromSurface) {
  const int32_t index = Background_CreateEmpty();
  Builtin_SetReal(result, index);
  GrabbedImage image;
  // Argument 0 is the surface id, so the rectangle is arguments 1 to 4 and each flag sits one
  // place later than in the screen form.
  if (!GrabArgs(argc, args, 1, true, &image)) return;
  const bool transparent = Builtin_ArgStrictFlag(argc, args, 5), smooth = Builtin_ArgStrictFlag(argc, args, 6);
  const bool preload = argc == 8 && Builtin_ArgStrictFlag(argc, args, 7);
  // Here the last flag depends on transparency alone; the argument count plays no part, unlike in
  // the screen form.
  Background_Data(index)->CreateFromPixels(image.pixels.data(), image.w, image.h, transparent, smooth, preload,
                                           !transparent);
}

BUILTIN_ROUTINE(F_BackgroundCreateGradient) {
  const int32_t index = Background_CreateEmpty();
  Builtin_SetReal(result, index);
  // Five arguments are passed in script order, and the optional sixth flag defaults to true when
  // left out.
  Background_Data(index)->CreateGradient(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                                         Builtin_ArgRounded(argc, args, 2), Builtin_ArgRounded(argc, args, 3),
                                         Builtin_ArgRounded(argc, args, 4),
                                         argc == 6 ? Builtin_ArgStrictFlag(argc, args, 5) : true);
}

BUILTIN_ROUTINE(F_BackgroundAdd) {
  // A three-argument call, the count in the table, means preload is on.
  const bool preload = argc == 4 ? Builtin_ArgStrictFlag(argc, args, 3) : true;
  Builtin_SetReal(result, Background_Add(Builtin_ArgText(argc, args, 0), Builtin_ArgFlag(argc, args, 1),
                                         Builtin_ArgFlag(argc, args, 2), preload));
}

BUILTIN_ROUTINE(F_BackgroundDelete) {
  // Remains the answer when the background does not exist, beside the reported error.
  Builtin_SetReal(result, 0);
  const int32_t index = ResourceIndex(argc, args);
  if (!Background_Exists(index)) return Builtin_ReportError("Trying to delete non-existing background.");
  Builtin_SetBool(result, Background_Delete(index));
}

BUILTIN_ROUTINE(F_BackgroundDuplicate) {
  // As with sprites, a missing source answers 0 and otherwise the duplicate's index is returned.
  Builtin_SetReal(result, 0);
  const int32_t index = ResourceIndex(argc, args);
  if (!Background_Exists(index)) return Builtin_ReportError("Trying to duplicate non-existing background.");
  Builtin_SetReal(result, Background_Duplicate(index));
}

BUILTIN_ROUTINE(F_BackgroundAssign) {
  // Both indices go on unchecked; a false outcome is the one sign of failure, and result is not
  // set in either case.
  if (!Background_Assign(ResourceIndex(argc, args), Builtin_ArgRounded(argc, args, 1)))
    Builtin_ReportError("Error assigning a background.");
}

BUILTIN_ROUTINE(F_BackgroundSave) {
  const CBackground* b = Background_Data(ResourceIndex(argc, args));
  if (!b) return Builtin_ReportError("Trying to save non-existing background bitmap.");
  const char* name = Builtin_ArgText(argc, args, 1);
  if (!name || !*name) return Builtin_ReportError("Trying to save background bitmap to empty image file name.");
  // A background can exist without usable pixels. That gives a console line only, while a missing
  // background or an empty name is reported as an error.
  if (!b->bitmap || !b->bitmap->Valid()) {
    RunnerConsole().Output("background_save() failed - no bitmap data available\n");
    return;
  }
  WritePng(name, *b->bitmap);
}

// Where a routine has a short and a long form, the count given here is the short one, such as 6
// for sprite_add and 8 for sprite_create_from_screen; the routine tells the forms apart by argc.
// Several names may share one routine, as sprite_name and sprite_get_name do.
const BuiltinEntry kSpriteEntries[] = {
    {"sprite_name", F_SpriteName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteName, 1},
    {"sprite_get_number", F_SpriteGetInt<&CSprite::frame_count>, 1},
    {"sprite_get_width", F_SpriteGetInt<&CSprite::width>, 1},
    {"sprite_get_height", F_SpriteGetInt<&CSprite::height>, 1},
    {"sprite_get_transparent", F_SpriteGetFlag<&CSprite::transparent>, 1},
    {"sprite_get_smooth", F_SpriteGetFlag<&CSprite::smooth>, 1},
    {"sprite_get_preload", F_SpriteGetFlag<&CSprite::preload>, 1},
    {"sprite_get_xoffset", F_SpriteGetInt<&CSprite::xorigin>, 1},
    {"sprite_get_yoffset", F_SpriteGetInt<&CSprite::yorigin>, 1},
    {"sprite_get_bbox_mode", F_SpriteGetInt<&CSprite::bbox_mode>, 1},
    {"sprite_get_bbox_left", F_SpriteGetInt<&CSprite::bbox_left>, 1},
    {"sprite_get_bbox_right", F_SpriteGetInt<&CSprite::bbox_right>, 1},
    {"sprite_get_bbox_top", F_SpriteGetInt<&CSprite::bbox_top>, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetInt<&CSprite::bbox_bottom>, 1},
    {"sprite_get_precise", F_SpriteGetFlag<&CSprite::precise>, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_Nothing, 2},
    {"sprite_set_cache_size_ext", F_Nothing, 3},
    {"font_set_cache_size", F_Nothing, 2},
    {"sprite_get_tpe", F_Nothing, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBbox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
};

// Counts leave out the optional last flag: background_add is listed with 3 and reads a fourth
// argument when argc is 4. The member pointer in a getter row decides which field the script name
// reads.
const BuiltinEntry kBackgroundEntries[] = {
    {"background_name", F_BackgroundName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundName, 1},
    {"background_get_width", F_BackgroundGetInt<&CBackground::width>, 1},
    {"background_get_height", F_BackgroundGetInt<&CBackground::height>, 1},
    {"background_get_transparent", F_BackgroundGetFlag<&CBackground::transparent>, 1},
    {"background_get_smooth", F_BackgroundGetFlag<&CBackground::smooth>, 1},
    {"background_get_preload", F_BackgroundGetFlag<&CBackground::preload>, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
};

}  // namespace

// This source's two tables go first, then each other group adds its own entries. A new group needs
// a call here, or its names never get registered with the family.
void InitResourceFunctions() {
  Builtin_RegisterTable(kSpriteEntries);
  Builtin_RegisterTable(kBackgroundEntries);
  Resource_RegisterSoundEntries();
  Resource_RegisterFontEntries();
  Resource_RegisterScriptEntries();
  Resource_RegisterPathEntries();
  Resource_RegisterTimeLineEntries();
  Resource_RegisterObjectEntries();
  Resource_RegisterRoomEntries();
  Resource_RegisterAssetEntries();
}


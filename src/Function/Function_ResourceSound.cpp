// The resource family's sound and font groups.
//
// The sound rows marked for the legacy system stand aside (no effect, no result)
// while the game's sounds live in the newer audio system.
#include "Font/Font.h"
#include "Function/BuiltinArgs.h"
#include "Function/ResourceInternal.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sprite/Sprite.h"

namespace {

// The system the container put its sounds in.
bool NewerAudioInUse() { return Audio_Wanted(); }

// The rows that set the result's kind to real without presetting a value.
void KeepCallerNumber(GameValue& result) {
  // A real already in result survives unchanged, and any other kind is replaced by 0. A routine
  // that calls this and then stops on an error therefore hands back the number result already
  // held: 5 stays 5, while a text becomes 0.
  if (!result.IsReal()) Builtin_SetReal(result, 0);
}

// ---- Sounds ----------------------------------------------------------------------

BUILTIN_ROUTINE(F_SoundName) { Builtin_SetText(result, Sound_GetName(Resource_Index(argc, args))); }

// The index is looked up only in the system in use, so the same number can exist in one system and
// not in the other. Unlike the routines that stand aside, this one gives an answer in both cases.
BUILTIN_ROUTINE(F_SoundExists) {
  const int32_t index = Resource_Index(argc, args);
  Builtin_SetBool(result, NewerAudioInUse() ? Audio_Exists(index) : Sound_Exists(index));
}

BUILTIN_ROUTINE(F_SoundGetKind) {
  // The -1 is written first, so an index without a sound keeps it and no error is reported. The
  // lookup goes to the legacy table whichever audio system is in use.
  Builtin_SetReal(result, -1);
  if (const CSound* s = Sound_Data(Resource_Index(argc, args))) Builtin_SetReal(result, s->kind);
}

BUILTIN_ROUTINE(F_SoundGetPreload) {
  Builtin_SetReal(result, -1);
  // The flag becomes 1 or 0, which leaves -1 free to mean that there is no such sound.
  if (const CSound* s = Sound_Data(Resource_Index(argc, args))) Builtin_SetReal(result, s->preload ? 1 : 0);
}

BUILTIN_ROUTINE(F_SoundDiscard) {
  if (NewerAudioInUse()) return;
  // An index without a sound is skipped silently. The record stays in the table, and
  // F_SoundRestore can prepare it again through GetSoundId.
  if (CSound* s = Sound_Data(Resource_Index(argc, args))) s->Unprepare();
}

BUILTIN_ROUTINE(F_SoundRestore) {
  if (NewerAudioInUse()) return;
  // Prepared only when discarded: a second hardware sound would leak the first.
  if (CSound* s = Sound_Data(Resource_Index(argc, args))) s->GetSoundId();
}

BUILTIN_ROUTINE(F_SoundAdd) {
  // Returning before the first write leaves result exactly as it came in, both its kind and its
  // value.
  if (NewerAudioInUse()) return;
  Builtin_SetReal(result, Sound_Add(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                                    Builtin_ArgFlag(argc, args, 2)));
}

BUILTIN_ROUTINE(F_SoundReplace) {
  if (NewerAudioInUse()) return;
  // This comes after the stand-aside test and before the existence test. While the newer system is
  // in use result is not touched at all, and a missing sound still leaves a real behind.
  KeepCallerNumber(result);
  const int32_t index = Resource_Index(argc, args);
  // The index is checked before the new name and settings are read, so a missing sound ends the
  // call with the report and nothing is replaced.
  if (!Sound_Exists(index)) return Builtin_ReportError("Trying to replace non-existing sound.");
  Builtin_SetBool(result, Sound_Replace(index, Builtin_ArgTextOrEmpty(argc, args, 1), Builtin_ArgRounded(argc, args, 2),
                                        Builtin_ArgFlag(argc, args, 3)));
}

BUILTIN_ROUTINE(F_SoundDelete) {
  if (NewerAudioInUse()) return;
  // As in F_SoundReplace, a missing sound leaves the caller's number or 0, and only an attempted
  // deletion overwrites it with true or false.
  KeepCallerNumber(result);
  const int32_t index = Resource_Index(argc, args);
  if (!Sound_Exists(index)) return Builtin_ReportError("Trying to delete non-existing sound.");
  Builtin_SetBool(result, Sound_Delete(index));
}

// Two names may share one routine, as sound_name and sound_get_name do. The last number of a row
// is the argument count and must agree with the positions the routine reads: F_SoundReplace reads
// 0 to 3, so its row says 4.
const BuiltinEntry kSoundEntries[] = {
    {"sound_name", F_SoundName, 1},
    {"sound_exists", F_SoundExists, 1},
    {"sound_get_name", F_SoundName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
};

// ---- Fonts -----------------------------------------------------------------------

BUILTIN_ROUTINE(F_FontName) { Builtin_SetText(result, Font_GetName(Resource_Index(argc, args))); }
BUILTIN_ROUTINE(F_FontExists) { Builtin_SetBool(result, Font_Exists(Resource_Index(argc, args))); }

// A missing font gives an empty text here, not the -1 of the numeric font getters, so the result
// is a text in both cases.
BUILTIN_ROUTINE(F_FontGetFontName) {
  const CFontTD* f = Font_Data(Resource_Index(argc, args));
  Builtin_SetText(result, f ? f->GetFontName() : std::string());
}

// The getter is a template argument, so each instance is an ordinary function that fits a table
// row. A new whole-number property needs only a new row naming its CFontTD method.
template <int32_t (CFontTD::*Getter)() const>
BUILTIN_ROUTINE(F_FontGetNumber) {
  Builtin_SetReal(result, -1);
  if (const CFontTD* f = Font_Data(Resource_Index(argc, args))) Builtin_SetReal(result, (f->*Getter)());
}

// A separate template is needed because the getter's bool return type is part of the member
// pointer's type. True gives 1, false gives 0, and a missing font keeps -1.
template <bool (CFontTD::*Getter)() const>
BUILTIN_ROUTINE(F_FontGetFlag) {
  Builtin_SetReal(result, -1);
  if (const CFontTD* f = Font_Data(Resource_Index(argc, args))) Builtin_SetReal(result, (f->*Getter)() ? 1 : 0);
}

// There is no existing index to check, so the outcome of Font_Add goes straight into result.
// F_FontReplace passes the same six values one position later, because its argument 0 is the font.
BUILTIN_ROUTINE(F_FontAdd) {
  Builtin_SetReal(result, Font_Add(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                                   Builtin_ArgFlag(argc, args, 2), Builtin_ArgFlag(argc, args, 3),
                                   Builtin_ArgRounded(argc, args, 4), Builtin_ArgRounded(argc, args, 5)));
}

BUILTIN_ROUTINE(F_FontReplace) {
  KeepCallerNumber(result);
  const int32_t index = Resource_Index(argc, args);
  if (!Font_Exists(index)) return Builtin_ReportError("Trying to replace non-existing font.");
  Builtin_SetBool(result, Font_Replace(index, Builtin_ArgTextOrEmpty(argc, args, 1), Builtin_ArgRounded(argc, args, 2),
                                       Builtin_ArgFlag(argc, args, 3), Builtin_ArgFlag(argc, args, 4),
                                       Builtin_ArgRounded(argc, args, 5), Builtin_ArgRounded(argc, args, 6)));
}

BUILTIN_ROUTINE(F_FontAddSprite) {
  KeepCallerNumber(result);
  // Argument 0 names a sprite here, not a font, although it is read with the same index helper.
  // Font_AddSprite runs only once that sprite is known to exist.
  const int32_t sprite = Resource_Index(argc, args);
  if (!Sprite_Exists(sprite)) return Builtin_ReportError("Trying to create font from non-existing sprite.");
  Builtin_SetReal(result, Font_AddSprite(sprite, Builtin_ArgRounded(argc, args, 1), Builtin_ArgFlag(argc, args, 2),
                                         Builtin_ArgRounded(argc, args, 3)));
}

// Differs from F_FontAddSprite in argument 1, which is a text here and a rounded number there. The
// remaining arguments are read the same way.
BUILTIN_ROUTINE(F_FontAddSpriteExt) {
  KeepCallerNumber(result);
  const int32_t sprite = Resource_Index(argc, args);
  if (!Sprite_Exists(sprite)) return Builtin_ReportError("Trying to create font from non-existing sprite.");
  Builtin_SetReal(result, Font_AddSpriteExt(sprite, Builtin_ArgTextOrEmpty(argc, args, 1),
                                            Builtin_ArgFlag(argc, args, 2), Builtin_ArgRounded(argc, args, 3)));
}

// The font, then the sprite; the sprite when both exist, else -1 (reported).
int32_t ReplaceSpriteTarget(int argc, const GameValue* args, GameValue& result) {
  // Done here so that both sprite replacement routines leave the same result when either check
  // fails.
  KeepCallerNumber(result);
  // The font is tested first, so when font and sprite are both missing only the font is reported.
  if (!Font_Exists(Resource_Index(argc, args))) {
    Builtin_ReportError("Trying to replace non-existing font.");
    return -1;
  }
  const int32_t sprite = Builtin_ArgRounded(argc, args, 1);
  if (!Sprite_Exists(sprite)) {
    Builtin_ReportError("Trying to replace font from non-existing sprite.");
    return -1;
  }
  return sprite;
}

BUILTIN_ROUTINE(F_FontReplaceSprite) {
  const int32_t sprite = ReplaceSpriteTarget(argc, args, result);
  // A negative value means the helper has already reported the problem, so nothing more is said
  // and result stays as the helper left it.
  if (sprite < 0) return;
  // The helper returns just the sprite, so the font index is read from argument 0 again. It is the
  // same value that was checked there.
  Builtin_SetBool(result, Font_ReplaceSprite(Resource_Index(argc, args), sprite, Builtin_ArgRounded(argc, args, 2),
                                             Builtin_ArgFlag(argc, args, 3), Builtin_ArgRounded(argc, args, 4)));
}

BUILTIN_ROUTINE(F_FontReplaceSpriteExt) {
  const int32_t sprite = ReplaceSpriteTarget(argc, args, result);
  if (sprite < 0) return;
  Builtin_SetBool(result, Font_ReplaceSpriteExt(Resource_Index(argc, args), sprite,
                                                Builtin_ArgTextOrEmpty(argc, args, 2), Builtin_ArgFlag(argc, args, 3),
                                                Builtin_ArgRounded(argc, args, 4)));
}

// The text drawer looks its font up by index at each use, so deleting the
// current font falls back to the built-in one.
BUILTIN_ROUTINE(F_FontDelete) {
  // A missing font gives 0 here whatever result held before. With 5 in result, F_FontReplace would
  // leave 5 on that error and this routine leaves 0.
  Builtin_SetReal(result, 0);
  const int32_t index = Resource_Index(argc, args);
  if (!Font_Exists(index)) return Builtin_ReportError("Trying to delete non-existing font.");
  Builtin_SetBool(result, Font_Delete(index));
}

// The size, first and last rows use the number template, and the bold and italic rows the flag
// template. Putting a getter in the wrong template does not compile, since the return types
// differ.
const BuiltinEntry kFontEntries[] = {
    {"font_name", F_FontName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetNumber<&CFontTD::GetSize>, 1},
    {"font_get_bold", F_FontGetFlag<&CFontTD::GetBold>, 1},
    {"font_get_italic", F_FontGetFlag<&CFontTD::GetItalic>, 1},
    {"font_get_first", F_FontGetNumber<&CFontTD::GetFirst>, 1},
    {"font_get_last", F_FontGetNumber<&CFontTD::GetLast>, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
};

}  // namespace

// The tables and routines are local to this file, so these two functions are the way they reach
// the registry. Sounds and fonts can be registered independently of each other.
void Resource_RegisterSoundEntries() { Builtin_RegisterTable(kSoundEntries); }
void Resource_RegisterFontEntries() { Builtin_RegisterTable(kFontEntries); }

/*
 * Connects the script names for legacy sounds, CD and MCI control and the newer audio system to
 * the functions that carry them out. A routine turns its arguments into whole numbers or floats,
 * calls the matching system and, where there is an answer, writes it to result. Legacy routines
 * look up a CSound record that holds the volume and the hardware sound id, and nearly all of them
 * first check whether the legacy family has to stand aside. The names become usable through one
 * table, which InitSoundFunctions registers row by row.
 */
#include "Function/Function_Sound.h"

#include "Function/BuiltinArgs.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Mci.h"

namespace {
// Rounds where a cast would cut off, so an index of 1.7 names entry 2.
int32_t Int(int argc, GameValue* args, int i) { return Builtin_RoundToInt32(Builtin_ArgReal(argc, args, i)); }
// Script numbers are doubles and the sound calls take floats, so digits beyond float precision are
// lost here.
float Float(int argc, GameValue* args, int i) { return static_cast<float>(Builtin_ArgReal(argc, args, i)); }

// ---- The legacy sound_ family -----------------------------------------------------

// The legacy family stands aside while the newer system runs or audio is off.
bool LegacyGuarded() { return Audio_Enabled() || Sound_NoAudio(); }

// The legacy sound an index names; null with the report when there is none.
CSound* NeedLegacySound(int argc, GameValue* args) {
  // The index is always argument 0. The missing sound is reported here, so callers just stop on
  // null.
  CSound* s = Sound_Data(Int(argc, args, 0));
  if (!s) Builtin_ReportError("Sound does not exist.");
  return s;
}
// The record must not be null, but its name may be absent, which gives an empty text. The caller
// gets its own copy.
std::string FileNameOf(const CSound* s) { return s->file_name ? *s->file_name : std::string(); }

// Shared by play and loop, which differ only in the flag handed to Sound_Play. Neither writes a
// result, so the script gets no handle to the playing sound.
void PlayLegacy(int argc, GameValue* args, bool loop) {
  if (LegacyGuarded()) return;
  CSound* s = NeedLegacySound(argc, args);
  if (!s) return;
  // GetSoundId prepares the sound when needed, so it must come before playing. Reading sound_id
  // directly would not do that.
  int32_t id = s->GetSoundId();
  Sound_Play(FileNameOf(s), id, loop);
  // The stored volume is applied on each start, so a volume set while the sound was silent still
  // counts: sound_volume with 0.5 followed by sound_play starts at 0.5.
  Sound_SetVolume(id, static_cast<float>(s->volume), 1);
}
BUILTIN_ROUTINE(F_SoundPlay) { PlayLegacy(argc, args, false); }
BUILTIN_ROUTINE(F_SoundLoop) { PlayLegacy(argc, args, true); }
BUILTIN_ROUTINE(F_SoundStop) {
  if (LegacyGuarded()) return;
  // Uses the id the record already has and does not call GetSoundId, since stopping a sound is no
  // reason to prepare it.
  if (CSound* s = NeedLegacySound(argc, args)) Sound_Stop(FileNameOf(s), s->sound_id);
}
BUILTIN_ROUTINE(F_SoundStopAll) {
  // Stops legacy playback only. Sounds of the newer system have F_AudioStopAll.
  if (!LegacyGuarded()) Sound_StopAll();
}
BUILTIN_ROUTINE(F_SoundIsPlaying) {
  if (LegacyGuarded()) return;
  // Looks the sound up directly and not through NeedLegacySound, so asking about a missing sound
  // gives 0 without an error.
  CSound* s = Sound_Data(Int(argc, args, 0));
  Builtin_SetReal(result, s && Sound_IsPlaying(FileNameOf(s), s->sound_id) ? 1 : 0);
}
BUILTIN_ROUTINE(F_SoundVolume) {
  if (LegacyGuarded()) return;
  CSound* s = NeedLegacySound(argc, args);
  if (!s) return;
  // Kept in the record for the next start as well as sent to the current sound below. PlayLegacy
  // reads it back.
  s->volume = Builtin_ArgReal(argc, args, 1);
  Sound_SetVolume(s->sound_id, Float(argc, args, 1), 1);
}
BUILTIN_ROUTINE(F_SoundFade) {
  if (LegacyGuarded()) return;
  // The target volume is not stored in the record, so the next sound_play starts at the last
  // sound_volume value again. Argument 2 takes the place of the fixed 1 that the other volume
  // calls pass.
  if (CSound* s = NeedLegacySound(argc, args)) Sound_SetVolume(s->sound_id, Float(argc, args, 1), Int(argc, args, 2));
}
// Pan, effects and 3D settings have no effect here; the sound is prepared.
BUILTIN_ROUTINE(F_SoundPrepareOnly) {
  if (LegacyGuarded()) return;
  // Only argument 0 is read. The further arguments that the table rows demand are accepted and
  // ignored.
  if (CSound* s = NeedLegacySound(argc, args)) s->GetSoundId();
}
// Has no stand-aside check, so it looks up the legacy sound, and reports a missing one, even while
// the newer system runs.
BUILTIN_ROUTINE(F_Sound3DUnguarded) {
  if (CSound* s = NeedLegacySound(argc, args)) s->GetSoundId();
}
// The legacy routines without an effect of their own.
BUILTIN_ROUTINE(F_SoundGuarded) {}
BUILTIN_ROUTINE(F_SoundGlobalVolume) {
  if (LegacyGuarded()) return;
  // Without sound hardware the call does nothing and reports nothing.
  if (SoundHardware* hw = Sound_Hardware()) hw->SetMasterVolume(Float(argc, args, 0));
}

// ---- CD and MCI ----------------------------------------------------------------------

BUILTIN_ROUTINE(F_CDInit) { CD_Init(); }
// None of the CD routines asks LegacyGuarded, so they work whichever sound system is in use.
// Yes-or-no answers are written as the reals 1 and 0.
BUILTIN_ROUTINE(F_CDPresent) { Builtin_SetReal(result, CD_Present() ? 1 : 0); }
BUILTIN_ROUTINE(F_CDNumber) { Builtin_SetReal(result, CD_Number()); }
BUILTIN_ROUTINE(F_CDPlaying) { Builtin_SetReal(result, CD_Playing() ? 1 : 0); }
BUILTIN_ROUTINE(F_CDPaused) { Builtin_SetReal(result, CD_Paused() ? 1 : 0); }
BUILTIN_ROUTINE(F_CDTrack) { Builtin_SetReal(result, CD_Track()); }
BUILTIN_ROUTINE(F_CDLength) { Builtin_SetReal(result, CD_Length()); }
// The track is given by the script and rounded, whereas F_CDLength takes no argument and asks
// about the whole disc.
BUILTIN_ROUTINE(F_CDTrackLength) { Builtin_SetReal(result, CD_TrackLength(Int(argc, args, 0))); }
BUILTIN_ROUTINE(F_CDPosition) { Builtin_SetReal(result, CD_Position()); }
BUILTIN_ROUTINE(F_CDTrackPosition) { Builtin_SetReal(result, CD_TrackPosition()); }
// The two numbers are passed on in script order with no range check here, so CD_Play has to cope
// with any values.
BUILTIN_ROUTINE(F_CDPlay) { CD_Play(Int(argc, args, 0), Int(argc, args, 1)); }
BUILTIN_ROUTINE(F_CDStop) { CD_Stop(); }
BUILTIN_ROUTINE(F_CDPause) { CD_Pause(); }
BUILTIN_ROUTINE(F_CDResume) { CD_Resume(); }
BUILTIN_ROUTINE(F_CDSetPosition) { CD_SetPosition(Int(argc, args, 0)); }
BUILTIN_ROUTINE(F_CDSetTrackPosition) { CD_SetTrackPosition(Int(argc, args, 0)); }
BUILTIN_ROUTINE(F_CDOpenDoor) { CD_OpenDoor(); }
BUILTIN_ROUTINE(F_CDCloseDoor) { CD_CloseDoor(); }
BUILTIN_ROUTINE(F_MCICommand) {
  const char* text = Builtin_ArgText(argc, args, 0);
  // A missing text is replaced by an empty one, so MCI_Command never receives a null pointer. Its
  // answer goes back to the script as text.
  Builtin_SetText(result, MCI_Command(text ? text : ""));
}

// ---- The newer audio system ------------------------------------------------------------

BUILTIN_ROUTINE(F_AudioListenerPosition) {
  // The routines from here on do not test whether the newer system is running. They pass the
  // request on and leave that to the Audio_ functions.
  Audio_SetListenerPosition(Float(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2));
}
BUILTIN_ROUTINE(F_AudioListenerVelocity) {
  Audio_SetListenerVelocity(Float(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2));
}
BUILTIN_ROUTINE(F_AudioListenerOrientation) {
  // The six numbers keep their script order. Swapping the first three with the last three would
  // compile without complaint and change the orientation.
  Audio_SetListenerOrientation(Float(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2),
                               Float(argc, args, 3), Float(argc, args, 4), Float(argc, args, 5));
}
BUILTIN_ROUTINE(F_AudioEmitterPosition) {
  // Argument 0 is the emitter and is rounded to a whole number, while the coordinates keep their
  // fractions. F_AudioEmitterVelocity follows the same layout.
  Audio_SetEmitterPosition(Int(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2), Float(argc, args, 3));
}
BUILTIN_ROUTINE(F_AudioEmitterVelocity) {
  Audio_SetEmitterVelocity(Int(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2), Float(argc, args, 3));
}
BUILTIN_ROUTINE(F_AudioSystem) { Builtin_SetReal(result, Audio_GetSystem()); }
// The number returned is what the script passes as argument 0 to the other emitter routines, until
// F_AudioEmitterFree is called with it.
BUILTIN_ROUTINE(F_AudioEmitterCreate) { Builtin_SetReal(result, Audio_CreateEmitter()); }
BUILTIN_ROUTINE(F_AudioEmitterFree) { Audio_FreeEmitter(Int(argc, args, 0)); }
BUILTIN_ROUTINE(F_AudioPlaySound) {
  // Set before the checks, so a call refused for its arguments returns -1.
  Builtin_SetReal(result, -1);
  // This routine checks count and kinds itself, which the other two play routines do not.
  if (argc != 3) {
    Builtin_ReportError("Illegal argument count");
    return;
  }
  for (int i = 0; i < 3; ++i) {
    // All three arguments are tested before anything is converted or played. The first wrong one
    // ends the call, so a single error is reported however many are wrong.
    if (!args[i].IsReal()) {
      Builtin_ReportError("Illegal argument type");
      return;
    }
  }
  Builtin_SetReal(result, Audio_PlaySimpleSound(Int(argc, args, 0), Float(argc, args, 1), Int(argc, args, 2)));
}
BUILTIN_ROUTINE(F_AudioPlaySoundOn) {
  // The order differs from F_AudioPlaySound: arguments 1 and 2 are whole numbers and the float
  // comes last. A fraction in argument 1 is rounded away here but kept there.
  Builtin_SetReal(result, Audio_PlaySound(Int(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2),
                                          Float(argc, args, 3)));
}
BUILTIN_ROUTINE(F_AudioPlaySoundAt) {
  // Takes nine arguments, and only 0 and 7 are rounded to whole numbers. The position of argument
  // 7 among the floats is easy to miss when changing the call.
  Builtin_SetReal(result, Audio_PlaySoundAt(Int(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2),
                                            Float(argc, args, 3), Float(argc, args, 4), Float(argc, args, 5),
                                            Float(argc, args, 6), Int(argc, args, 7), Float(argc, args, 8)));
}
BUILTIN_ROUTINE(F_AudioFalloffSetModel) { Audio_SetFalloffModel(Int(argc, args, 0)); }
// The number may name a sound or a single playing voice. Telling them apart is left to the Audio_
// function, as it is for pause and resume below.
BUILTIN_ROUTINE(F_AudioStopSound) { Audio_StopSoundOrVoice(Int(argc, args, 0)); }
BUILTIN_ROUTINE(F_AudioPauseSound) { Audio_PauseSoundOrVoice(Int(argc, args, 0)); }
BUILTIN_ROUTINE(F_AudioResumeSound) { Audio_ResumeSoundOrVoice(Int(argc, args, 0)); }
BUILTIN_ROUTINE(F_AudioPauseAll) { Audio_PauseAll(); }
BUILTIN_ROUTINE(F_AudioResumeAll) { Audio_ResumeAll(); }
BUILTIN_ROUTINE(F_AudioIsPlaying) { Builtin_SetReal(result, Audio_IsPlaying(Int(argc, args, 0)) ? 1 : 0); }
BUILTIN_ROUTINE(F_AudioIsPaused) { Builtin_SetReal(result, Audio_IsPaused(Int(argc, args, 0)) ? 1 : 0); }
// Asks the newer system only, while sound_exists chooses between the two systems.
BUILTIN_ROUTINE(F_AudioExists) { Builtin_SetReal(result, Audio_Exists(Int(argc, args, 0)) ? 1 : 0); }
BUILTIN_ROUTINE(F_AudioMasterGain) { Audio_SetMasterGain(Float(argc, args, 0)); }
BUILTIN_ROUTINE(F_AudioEmitterExists) { Builtin_SetReal(result, Audio_EmitterExists(Int(argc, args, 0)) ? 1 : 0); }
BUILTIN_ROUTINE(F_AudioGetType) { Builtin_SetReal(result, Audio_GetType(Int(argc, args, 0))); }
BUILTIN_ROUTINE(F_AudioEmitterGain) { Audio_SetEmitterGain(Int(argc, args, 0), Float(argc, args, 1)); }
BUILTIN_ROUTINE(F_AudioEmitterPitch) { Audio_SetEmitterPitch(Int(argc, args, 0), Float(argc, args, 1)); }
BUILTIN_ROUTINE(F_AudioEmitterFalloff) {
  Audio_SetEmitterFalloff(Int(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2), Float(argc, args, 3));
}
BUILTIN_ROUTINE(F_AudioChannelNum) { Audio_SetChannelCount(Int(argc, args, 0)); }
// The second argument is reduced to 0 or 1 after rounding: 2 gives 1, while 0.3 and -1 give 0.
BUILTIN_ROUTINE(F_AudioPlayMusic) { Audio_PlayMusic(Int(argc, args, 0), Int(argc, args, 1) > 0 ? 1 : 0); }
BUILTIN_ROUTINE(F_AudioStopMusic) { Audio_StopMusic(); }
BUILTIN_ROUTINE(F_AudioPauseMusic) { Audio_PauseMusic(); }
BUILTIN_ROUTINE(F_AudioResumeMusic) { Audio_ResumeMusic(); }
BUILTIN_ROUTINE(F_AudioMusicIsPlaying) { Builtin_SetReal(result, Audio_MusicIsPlaying() ? 1 : 0); }
// Takes no sound index, so the gain is argument 0 here and argument 1 in F_AudioSoundGain.
BUILTIN_ROUTINE(F_AudioMusicGain) { Audio_SetMusicGain(Float(argc, args, 0), Int(argc, args, 1)); }
BUILTIN_ROUTINE(F_AudioSoundGain) {
  Audio_SetSoundGain(Int(argc, args, 0), Float(argc, args, 1), Int(argc, args, 2));
}
BUILTIN_ROUTINE(F_AudioSoundPitch) { Audio_SetSoundPitch(Int(argc, args, 0), Float(argc, args, 1)); }
BUILTIN_ROUTINE(F_AudioStopAll) { Audio_StopAll(); }
BUILTIN_ROUTINE(F_AudioSoundLength) { Builtin_SetReal(result, Audio_GetSoundLength(Int(argc, args, 0))); }

// One row of the table below. The rows are filled by position, so the order of the fields must not
// change without changing every row.
struct SoundRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;
};

// Several names may share a routine, yet each row keeps its own argument count. The chorus row
// asks for 8 although F_SoundPrepareOnly reads one. Rows are registered from top to bottom, so a
// new row's place decides its place in the registration order.
const SoundRow kSoundBuiltins[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundPrepareOnly, 2},
    {"sound_background_tempo", F_SoundGuarded, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundGuarded, 1},
    {"sound_effect_set", F_SoundPrepareOnly, 2},
    {"sound_effect_chorus", F_SoundPrepareOnly, 8},
    {"sound_effect_compressor", F_SoundPrepareOnly, 7},
    {"sound_effect_echo", F_SoundPrepareOnly, 6},
    {"sound_effect_flanger", F_SoundPrepareOnly, 8},
    {"sound_effect_gargle", F_SoundPrepareOnly, 3},
    {"sound_effect_equalizer", F_SoundPrepareOnly, 4},
    {"sound_effect_reverb", F_SoundPrepareOnly, 5},
    {"sound_3d_set_sound_position", F_SoundPrepareOnly, 4},
    {"sound_3d_set_sound_velocity", F_Sound3DUnguarded, 4},
    {"sound_3d_set_sound_distance", F_Sound3DUnguarded, 3},
    {"sound_3d_set_sound_cone", F_Sound3DUnguarded, 7},
    {"cd_init", F_CDInit, 0},
    {"cd_present", F_CDPresent, 0},
    {"cd_number", F_CDNumber, 0},
    {"cd_playing", F_CDPlaying, 0},
    {"cd_paused", F_CDPaused, 0},
    {"cd_track", F_CDTrack, 0},
    {"cd_length", F_CDLength, 0},
    {"cd_track_length", F_CDTrackLength, 1},
    {"cd_position", F_CDPosition, 0},
    {"cd_track_position", F_CDTrackPosition, 0},
    {"cd_play", F_CDPlay, 2},
    {"cd_stop", F_CDStop, 0},
    {"cd_pause", F_CDPause, 0},
    {"cd_resume", F_CDResume, 0},
    {"cd_set_position", F_CDSetPosition, 1},
    {"cd_set_track_position", F_CDSetTrackPosition, 1},
    {"cd_open_door", F_CDOpenDoor, 0},
    {"cd_close_door", F_CDCloseDoor, 0},
    {"MCI_command", F_MCICommand, 1},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
};
// Adding or losing a row stops the build until this number is changed too, so a row cannot vanish
// unnoticed in an edit.
static_assert(sizeof(kSoundBuiltins) / sizeof(kSoundBuiltins[0]) == 79);

}  // namespace

// SoundRow is a type of this file, so the rows are handed over one at a time and not through
// Builtin_RegisterTable.
void InitSoundFunctions() {
  for (const SoundRow& row : kSoundBuiltins) Function_Register(row.name, row.routine, row.argument_count);
}

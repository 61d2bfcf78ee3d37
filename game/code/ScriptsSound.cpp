// Sound and music through whichever of the two sound systems runs, asked anew
// at every call.
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

// Routes each sound request by the number the runtime reports: 0 takes the legacy calls, while the
// newer calls serve the rest. Some scripts need exactly 1 for their newer feature and otherwise do
// nothing or fall back to a plain play. Music has its own start, fade and stop path, separate from
// single sounds. The only state written here is the global music handle, and only on the legacy
// path.
double AudioSystem(Instance* self, Instance* other) { return CallR(bf::audio_system, self, other); }
bool LegacySound(Instance* self, Instance* other) { return Eq(AudioSystem(self, other), 0); }
bool NewerAudio(Instance* self, Instance* other) { return Eq(AudioSystem(self, other), 1); }

// The legacy play and stop take the sound index truncated to a whole number.
Val SoundIndex(int32_t argc, GameValue** args) { return Val(static_cast<double>(Int(ArgR(argc, args, 0)))); }

// Starts the track looping, then sets its gain to 0.75 over 1 millisecond, which is practically at
// once. The gain call comes second because it acts on the music voice that the first call starts.
void StartMusic(Instance* self, Instance* other, const Val& music) {
  Call(bf::audio_play_music, self, other, {music, 1});
  Call(bf::audio_music_gain, self, other, {0.75, 1});
}

}  // namespace

GameValue* tdl_Script_MusicPlay(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  Val music(Arg(argc, args, 0));
  if (LegacySound(self, other)) {
    // A track that is already sounding is left alone, so repeated requests don't layer copies or
    // replace the stored handle.
    if (!True(CallR(bf::sound_isplaying, self, other, {music}))) {
      Val handle = Call(bf::sound_loop, self, other, {music});
      SetGValue(gv::music, handle.value());
      // No music voice exists on this system; the gain call changes nothing.
      Call(bf::audio_music_gain, self, other, {0.75, 1});
    }
    return result;
  }
  if (True(CallR(bf::audio_music_is_playing, self, other))) {
    // Asking for the track that is already playing doesn't restart it; its gain glides back to
    // 0.75 over two seconds, which undoes an earlier fade. A different track is stopped first and
    // the new one starts from the beginning.
    if (True(CallR(bf::audio_is_playing, self, other, {music}))) {
      Call(bf::audio_music_gain, self, other, {0.75, 2000});
    } else {
      Call(bf::audio_stop_music, self, other);
      StartMusic(self, other, music);
    }
  } else {
    StartMusic(self, other, music);
  }
  return result;
}

GameValue* tdl_Script_SoundStopAll(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  Call(LegacySound(self, other) ? bf::sound_stop_all : bf::audio_stop_all, self, other);
  return result;
}

GameValue* tdl_Script_SoundPlay(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  if (LegacySound(self, other)) {
    // Stopping first makes the sound restart instead of overlapping itself when it is triggered
    // quickly.
    Call(bf::sound_stop, self, other, {SoundIndex(argc, args)});
    Call(bf::sound_play, self, other, {SoundIndex(argc, args)});
  } else {
    Call(bf::audio_stop_sound, self, other, {Val(Arg(argc, args, 0))});
    Call(bf::audio_play_sound, self, other, {Val(Arg(argc, args, 0)), 1, 0});
  }
  return result;
}

GameValue* tdl_Script_SoundLoop(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  if (LegacySound(self, other)) {
    Call(bf::sound_stop, self, other, {SoundIndex(argc, args)});
    Call(bf::sound_loop, self, other, {Val(Arg(argc, args, 0))});
  } else {
    Call(bf::audio_stop_sound, self, other, {Val(Arg(argc, args, 0))});
    // The last argument turns looping on; the earlier stop keeps a second request from leaving two
    // loops running.
    Call(bf::audio_play_sound, self, other, {Val(Arg(argc, args, 0)), 1, 1});
  }
  return result;
}

GameValue* tdl_Script_StopMusic(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (NewerAudio(self, other)) Call(bf::audio_stop_music, self, other);
  return result;
}

GameValue* tdl_Script_SoundStop(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  if (LegacySound(self, other)) {
    Call(bf::sound_stop, self, other, {SoundIndex(argc, args)});
  } else {
    Call(bf::audio_stop_sound, self, other, {Val(Arg(argc, args, 0))});
  }
  return result;
}

GameValue* tdl_Script_SoundPlayPitched(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                       GameValue** args) {
  if (NewerAudio(self, other)) {
    // The pitch goes to the returned voice, not to the sound asset, so only this playback changes.
    // Nothing is stopped beforehand, so several pitched copies can overlap. Without the newer
    // system the sound plays at its normal pitch.
    Val voice = Call(bf::audio_play_sound, self, other, {Val(Arg(argc, args, 0)), 1, 0});
    Call(bf::audio_sound_pitch, self, other, {voice, Val(Arg(argc, args, 1))});
  } else {
    Call(bf::sound_play, self, other, {SoundIndex(argc, args)});
  }
  return result;
}

GameValue* tdl_Script_AudioPitch(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  if (NewerAudio(self, other)) Call(bf::audio_sound_pitch, self, other, {Val(Arg(argc, args, 0)), Val(Arg(argc, args, 1))});
  return result;
}

GameValue* tdl_Script_MusicGain(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  // The system test comes first, so the music query is made only where the newer system runs.
  if (NewerAudio(self, other) && True(CallR(bf::audio_music_is_playing, self, other)))
    Call(bf::audio_music_gain, self, other, {Val(Arg(argc, args, 0)), Val(Arg(argc, args, 1))});
  return result;
}

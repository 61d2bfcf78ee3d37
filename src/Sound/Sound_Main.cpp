#include "Sound/Sound_Main.h"

#include <memory>

#include "Base/Console.h"
#include "Base/ProcessReset.h"
#include "Host/AudioDevice.h"
#include "Option/Options.h"
#include "Run/Chunks.h"
#include "Run/PrepareGame.h"
#include "Base/Flags.h"
#include "Services/Sound.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sound/Sound_Mci.h"
#include "Sound/SoundState.h"

namespace {

SoundState g_soundState;

class SoundService final : public ISoundService {
 public:
  void StartUp() override { Sound_StartUp(); }
  void ReadOptions(IniFile&) override {}
  void Tick() override { Sound_Tick(); }
  void QuitHardware() override { Sound_QuitHardware(); }
  void Free() override { Sound_Free(); }
};
SoundService g_service;

bool ReadSond(const ChunkContext& ctx) {
  bool wanted = Options_Get().use_new_audio != 0;
  Audio_SetWanted(wanted);
  if (!wanted) return Sound_Init(ctx);
  if (!Audio_Load(ctx.container, ctx.chunk.offset, ctx.chunk.size)) {
    LoadGame_SetError("Bad sound records");
    return false;
  }
  return true;
}

bool ReadAudo(const ChunkContext& ctx) {
  if (!Audio_Wanted()) return Wave_Init(ctx);
  if (!Audio_WAVs(ctx.container, ctx.chunk.offset, ctx.chunk.size)) {
    LoadGame_SetError("Bad audio entries");
    return false;
  }
  return true;
}

bool PrepareHardware() {
  // A container without sounds still says which system it uses.
  if (Options_Get().use_new_audio) Audio_SetWanted(true);
  Sound_InitHardware();
  return true;
}
bool PrepareSounds() { return Sound_Prepare(); }
bool PrepareAudio() {
  Audio_Prepare();
  return true;
}

}  // namespace

bool Sound_NoAudio() { return Flags_Process().no_audio != 0 || g_soundState.no_device; }
bool Sound_Initialised() { return g_soundState.initialised; }
SoundHardware* Sound_Hardware() { return g_soundState.hardware.get(); }

void SoundHardware::Init() {
  if (Sound_NoAudio()) return;
  IAudioDevice& al = AudioDevice();
  if (!al.Open()) {
    // A machine without sound runs silently, as with "-noaudio".
    RunnerConsole().Output("No audio device could be opened: running without sound\n");
    g_soundState.no_device = true;
    return;
  }
  g_soundState.initialised = true;
  CheckError();
}

void SoundHardware::Quit() {
  if (Sound_NoAudio() || !g_soundState.initialised) return;
  Audio_Quit();
  // The legacy sounds and the music go before the device they play on.
  Sound_ClearSlots();
  MCI_StopMP3();
  MCI_Reset();
  AudioDevice().Close();
  g_soundState.initialised = false;
}

void SoundHardware::CheckError() {
  if (!g_soundState.initialised) return;
  IAudioDevice& al = AudioDevice();
  int32_t e = al.GetError();
  if (e != al::kNoError) RunnerConsole().Output("AL Error : %08x(%d)\n", e, e);
  int32_t a = al.AlutGetError();
  if (a != 0) RunnerConsole().Output("ALUT Error : %s\n", al.AlutErrorString(a));
}

void Sound_InitHardware() {
  g_soundState.hardware = std::make_unique<SoundHardware>();
  g_soundState.hardware->Init();
  Sound_ClearSlots();
  Audio_Init(g_soundState.hardware.get(), Sound_NoAudio());
}

void Sound_Tick() {
  if (g_soundState.hardware) g_soundState.hardware->Tick();
  Audio_Tick();
}

bool Sound_QuitHardware() {
  if (g_soundState.hardware) g_soundState.hardware->Quit();
  return true;
}

// The device opens while the window does: neither the window nor the first
// frame needs it, and Sound_Prepare takes it opened.
void Sound_StartUp() {
  if (!Sound_NoAudio()) AudioDevice().OpenAhead();
}

void Sound_InstallService() { Services_SetSound(&g_service); }

void Sound_Install() {
  Chunk_RegisterReader("SOND", ReadSond);
  Chunk_RegisterReader("AUDO", ReadAudo);
  PrepareGame_SetStep(PrepareStep::SoundHardware, PrepareHardware);
  PrepareGame_SetStep(PrepareStep::Sounds, PrepareSounds);
  PrepareGame_SetStep(PrepareStep::Audio, PrepareAudio);
  LoadGame_SetClearHook(ResourceTable::Sounds, Sound_Clear);
}

SoundState& Sound_State() { return g_soundState; }

// The streaming threads stop first; the sounds go before the device they play
// on. Reset before the container goes (LoadGame's reset ranks after this one),
// which the threads read from.
void Sound_Reset() {
  Audio_Reset();
  MCI_Reset();
  Sound_LegacyReset();
  if (g_soundState.initialised) AudioDevice().Close();
  AudioDevice_Set(nullptr);
  g_soundState.hardware.reset();
  g_soundState = SoundState{};
}

TDL_PROCESS_RESET(Tables, 210, Sound_Reset);

#include "Sound/Sound_Main.h"

#include <memory>

#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "Option/Options.h"
#include "Run/Chunks.h"
#include "Run/PrepareGame.h"
#include "Base/Flags.h"
#include "Services/Sound.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sound/Sound_Mci.h"

namespace {

std::unique_ptr<SoundHardware> g_hardware;
bool g_initialised = false;
bool g_noDevice = false;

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

bool Sound_NoAudio() { return Flags_Process().no_audio != 0 || g_noDevice; }
bool Sound_Initialised() { return g_initialised; }
SoundHardware* Sound_Hardware() { return g_hardware.get(); }

void SoundHardware::Init() {
  if (Sound_NoAudio()) return;
  IAudioDevice& al = AudioDevice();
  if (!al.Open()) {
    // A machine without sound runs silently, as with "-noaudio".
    RunnerConsole().Output("No audio device could be opened: running without sound\n");
    g_noDevice = true;
    return;
  }
  g_initialised = true;
  CheckError();
}

void SoundHardware::Quit() {
  if (Sound_NoAudio() || !g_initialised) return;
  Audio_Quit();
  // The legacy sounds and the music go before the device they play on.
  Sound_ClearSlots();
  MCI_StopMP3();
  MCI_Reset();
  AudioDevice().Close();
  g_initialised = false;
}

void SoundHardware::CheckError() {
  if (!g_initialised) return;
  IAudioDevice& al = AudioDevice();
  int32_t e = al.GetError();
  if (e != al::kNoError) RunnerConsole().Output("AL Error : %08x(%d)\n", e, e);
  int32_t a = al.AlutGetError();
  if (a != 0) RunnerConsole().Output("ALUT Error : %s\n", al.AlutErrorString(a));
}

void Sound_InitHardware() {
  g_hardware = std::make_unique<SoundHardware>();
  g_hardware->Init();
  Sound_ClearSlots();
  Audio_Init(g_hardware.get(), Sound_NoAudio());
}

void Sound_Tick() {
  if (g_hardware) g_hardware->Tick();
  Audio_Tick();
}

bool Sound_QuitHardware() {
  if (g_hardware) g_hardware->Quit();
  return true;
}

void Sound_StartUp() {}

void Sound_InstallService() { Services_SetSound(&g_service); }

void Sound_Install() {
  Chunk_RegisterReader("SOND", ReadSond);
  Chunk_RegisterReader("AUDO", ReadAudo);
  PrepareGame_SetStep(PrepareStep::SoundHardware, PrepareHardware);
  PrepareGame_SetStep(PrepareStep::Sounds, PrepareSounds);
  PrepareGame_SetStep(PrepareStep::Audio, PrepareAudio);
  LoadGame_SetClearHook(ResourceTable::Sounds, Sound_Clear);
}

void Sound_Reset() {
  Audio_Reset();
  MCI_Reset();
  Sound_LegacyReset();
  if (g_initialised) AudioDevice().Close();
  AudioDevice_Set(nullptr);
  g_hardware.reset();
  g_initialised = false;
  g_noDevice = false;
}

#include "Runner/StartUp.h"

#include <signal.h>

#include <initializer_list>
#include <string>

#include "Code/Code.h"
#include "Code/Console.h"
#include "Code/Constants.h"
#include "Code/Error.h"
#include "Code/Function.h"
#include "Code/Value.h"
#include "Function/Function_Math.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Run/FrameLoop.h"
#include "Run/Instance.h"
#include "Run/RunState.h"
#include "Runner/CommandLine.h"
#include "Runner/Messages.h"
#include "Runner/Paths.h"
#include "Runner/Runner.h"
#include "Script/Script.h"
#include "TimeLine/TimeLine.h"
#include "Variable/BuiltinVariables.h"
#include "Variable/GlobalBuiltins.h"
#include "Variable/Variable.h"

namespace {

RunnerServiceHooks g_services;
void (*g_families[static_cast<int>(BuiltinFamily::Count)])() = {};
bool g_familiesDefaulted = false;
int32_t g_exitCode = 0;
bool g_modulesInstalled = false;
CompiledNameRecord* g_compiledVariables = nullptr;
CompiledNameRecord* g_compiledFunctions = nullptr;
int32_t g_compiledGlobalSlots = 0;
volatile sig_atomic_t g_signalled = 0;
bool g_handlersInstalled = false;

constexpr int32_t kDebuggerPort = 6502;
constexpr int32_t kDeviceFailedExitCode = 255;

void Call(void (*hook)()) {
  if (hook) hook();
}

void Log(const char* text) { RunnerConsole().Output("%s", text); }

// ---- Built-in families -------------------------------------------------------------

struct FamilyRow {
  const char* label;
  std::initializer_list<BuiltinFamily> routines;
};

const FamilyRow kFamilies[] = {
    {"HighScore..", {BuiltinFamily::Highscore}},
    {"Game..", {BuiltinFamily::Game}},
    {"Math..", {BuiltinFamily::Math}},
    {"Graphic..", {BuiltinFamily::Graphic}},
    {"Action..", {BuiltinFamily::Action}},
    {"File..", {BuiltinFamily::File}},
    {"Resource..", {BuiltinFamily::Resource}},
    {"Interaction..", {BuiltinFamily::Interaction}},
    {"3D..", {BuiltinFamily::D3D}},
    {"Particle..", {BuiltinFamily::Particle}},
    {"Misc..", {BuiltinFamily::Misc}},
    {"DS..", {BuiltinFamily::DS}},
    {"Sound..", {BuiltinFamily::Sound}},
    {"DPlay..", {BuiltinFamily::DPlay}},
    {"Physics..", {BuiltinFamily::Physics}},
    {"Gamepad..", {BuiltinFamily::Gamepad}},
    {"Buffers..", {BuiltinFamily::Buffer, BuiltinFamily::VertexBuffer}},
    {"Networking..", {BuiltinFamily::Networking}},
    {"Shaders..", {BuiltinFamily::Shader, BuiltinFamily::VertexFormat, BuiltinFamily::Steam}},
    {"Jexo..", {BuiltinFamily::Jexo, BuiltinFamily::Win8}},
};

void DefaultFamilies() {
  if (g_familiesDefaulted) return;
  g_familiesDefaulted = true;
  g_families[static_cast<int>(BuiltinFamily::Math)] = InitMathFunctions;
}

// ---- The code entries the code objects bind to ---------------------------------------

bool HasByteCode() { return LoadGame_Data().byte_code && !LoadGame_Data().code.empty(); }
int32_t CodeEntryCount() { return static_cast<int32_t>(LoadGame_Data().code.size()); }

bool CodeEntryAt(int32_t index, CodeEntryInfo* out) {
  const GameData& d = LoadGame_Data();
  if (index < 0 || static_cast<size_t>(index) >= d.code.size()) return false;
  const CodeEntry& e = d.code[index];
  if (e.offset == 0 || !LoadGame_InContainer(e.code_offset, e.code_size)) return false;
  out->name = e.name.c_str();
  out->words = reinterpret_cast<const uint32_t*>(d.block.data() + e.code_offset);
  out->size = static_cast<int32_t>(e.code_size);
  if (d.debug.loaded) {
    if (static_cast<size_t>(index) < d.debug.source_texts.size())
      out->source_text = d.debug.source_texts[index].c_str();
    if (static_cast<size_t>(index) < d.debug.debug_words.size()) {
      const DebugInfo::Words& w = d.debug.debug_words[index];
      out->debug_words = reinterpret_cast<const uint32_t*>(d.debug.block.data() + w.offset);
      out->debug_count = static_cast<int32_t>(w.count);
    }
  }
  return true;
}

bool ScptReader(const ChunkContext& ctx) {
  std::string error;
  if (Script_Load(ctx.container, ctx.chunk, &error)) return true;
  LoadGame_SetError(error);
  return false;
}

void RoomDraw() { Run_Graphics().DrawRoom(); }
bool RoomDrawEnabled() { return Run_Values().draw_events != 0; }
void RoomIoClear() { Call(Run_Hooks().io_clear); }

void InstallRoomHooks() {
  RoomHooks hooks = Room_Hooks();
  hooks.draw = RoomDraw;
  hooks.draw_enabled = RoomDrawEnabled;
  if (!hooks.io_clear) hooks.io_clear = RoomIoClear;
  Room_SetHooks(hooks);
}

void InstallVariableSources() {
  InstanceBuiltinSources sources;
  sources.async_load = []() { return Event_AsyncLoad(); };
  sources.delta_time = []() { return Run_Timing().delta; };
  Variable_BuiltIn_SetSources(sources);
}

void ClearChangeLists() {
  Instance_ChangedList().clear();
  Instance_DepthList().clear();
  Instance_ActivationList().clear();
}

// ---- Failures ------------------------------------------------------------------------

bool Fail(int32_t code) {
  g_exitCode = code;
  Run_State().running = 0;
  return false;
}

bool LoadFailed() {
  Log("Failed to load the game\n");
  return Fail(kLoadFailedExitCode);
}

void OnSignal(int) { g_signalled = 1; }

void TickStage() {
  StartUp_PollSignals();
  Run_Tick();
}

int StartUpStage() {
  Runner_StartUp();
  // A failed start still ends through the normal shut-down; the code comes after.
  return 0;
}

int ExitCodeStage() { return StartUp_ExitCode(); }

}  // namespace

// ---- Hooks and families ------------------------------------------------------------------

void Runner_SetServiceHooks(const RunnerServiceHooks& hooks) { g_services = hooks; }
RunnerServiceHooks& Runner_ServiceHooks() { return g_services; }

void StartUp_SetFamily(BuiltinFamily family, void (*registrar)()) {
  DefaultFamilies();
  if (family < BuiltinFamily::Count) g_families[static_cast<int>(family)] = registrar;
}

void InitTDLFunctions() {
  DefaultFamilies();
  for (const FamilyRow& row : kFamilies) {
    Log(row.label);
    for (BuiltinFamily f : row.routines) Call(g_families[static_cast<int>(f)]);
  }
  Log("Fini\n");
}

void StartUp_SetCompiledNames(CompiledNameRecord* variables, CompiledNameRecord* functions,
                              int32_t global_slots) {
  g_compiledVariables = variables;
  g_compiledFunctions = functions;
  g_compiledGlobalSlots = global_slots;
  if (g_modulesInstalled) LoadGame_SetCompiledNames(variables, functions, global_slots);
}

void Runner_InstallModules() {
  if (g_modulesInstalled) return;
  g_modulesInstalled = true;
  Chunk_RegisterReader("SCPT", ScptReader);
  LoadGame_SetClearHook(ResourceTable::Scripts, Script_Clear);
  PrepareGame_SetStep(PrepareStep::Constants, Code_Constant_Prepare);
  PrepareGame_SetStep(PrepareStep::Scripts, Script_Prepare);
  TimeLine_InstallLoader();
  Object_InstallLoader();
  Room_InstallLoader();
  Script_InstallLookup();
  Instance_InstallWorld();
  Error_SetTimeLineNameHook(TimeLine_GetName);
  CodeContainerHooks code;
  code.has_byte_code = HasByteCode;
  code.entry_count = CodeEntryCount;
  code.entry = CodeEntryAt;
  Code_SetContainerHooks(code);
  LoadGame_SetRegisterBuiltins(InitTDLFunctions);
  LoadGame_SetCompiledNames(g_compiledVariables, g_compiledFunctions, g_compiledGlobalSlots);
  GlobalBuiltins_Install();
  InstallVariableSources();
  InstallRoomHooks();
}

// ---- Signals ---------------------------------------------------------------------------

void StartUp_InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  g_handlersInstalled = true;
}

bool StartUp_PollSignals() {
  if (!g_signalled) return false;
  g_signalled = 0;
  Log("Close requested\n");
  // A closed window is destroyed, and its destruction posts the quit.
  HostMessage close;
  close.kind = HostMessageKind::Close;
  HostWindow_Backend().PostMessage(close);
  PostQuit();
  return true;
}

// ---- Start-up --------------------------------------------------------------------------

bool Runner_Init() {
  Runner_InstallModules();
  StartUp_InstallSignalHandlers();
  g_exitCode = 0;
  Call(g_services.graphics_set_builtin_images);
  CRC32_Init();
  if (!TempDir_Create()) Log("Could not create the temporary folder\n");
  Call(g_services.draw_init);
  Code_Constant_Init();
  Call(g_services.views_reset);
  Call(g_services.particle_init);
  Run_Init();
  Call(g_services.sound_start_up);
  Variable_BuiltIn_Init();
  Call(g_services.load_save_init);
  Call(g_services.highscore_reset);
  ClearChangeLists();
  ProcessMessages();
  return true;
}

bool InitGraphics() {
  Log("GR_D3D_Init()\n");
  const GeneralRecord& g = LoadGame_Data().general;
  if (g_services.gr_d3d_init && !g_services.gr_d3d_init(g.window_width, g.window_height, g.flags)) return false;
  Log("Background_InitTextures()\n");
  Call(g_services.background_init_textures);
  Log("Sprite_InitTextures()\n");
  Call(g_services.sprite_init_textures);
  Log("Font_InitTextures()\n");
  Call(g_services.font_init_textures);
  return true;
}

bool DoTheWork() {
  if (!LoadGameData()) return LoadFailed();
  Variable_Global_Init();
  Log("PrepareGame()\n");
  if (!PrepareGame()) return Fail(kLoadFailedExitCode);
  Log("Run_Start\n");
  if (!Run_Start()) return Fail(Run_StartFailureCode() ? Run_StartFailureCode() : 1);
  return true;
}

bool Runner_StartUp() {
  if (!RunnerLoadGame()) return Fail(kLoadFailedExitCode);
  SetWorkingDirectory(LoadGame_Data().game_file);
  Log("Get Resolution\n");
  if (!LoadGameData_Prepass()) return LoadFailed();
  const GeneralRecord& g = LoadGame_Data().general;
  Log("Create Window\n");
  if (g_services.window_create && !g_services.window_create(g.window_width, g.window_height))
    return Fail(kDeviceFailedExitCode);
  Log("Init Graphics\n");
  if (!InitGraphics()) return Fail(kDeviceFailedExitCode);
  Log("IO Init\n");
  Call(g_services.io_init);
  Log("Process Messages\n");
  ProcessMessages();
  Log("Start Frame\n");
  Run_Graphics().BeginFrame();
  Log("Part Create Textures\n");
  Call(g_services.particle_create_textures);
  Log("Debug Init Remote Interface\n");
  Call(g_services.debug_init_remote);
  Log("VM Init\n");
  Call(g_services.vm_init);
  // A debug container starts the debugger link (it listens on loopback only).
  if (g.DebugMode()) {
    Log("Start Server\n");
    if (g_services.debug_server_start) g_services.debug_server_start(kDebuggerPort);
  }
  Log("Create Score Form\n");
  Log("Create Load Form\n");
  Log("Create Error Form\n");
  ErrorDialog_Prepare();
  Log("Do The Work\n");
  return DoTheWork();
}

int32_t StartUp_ExitCode() { return g_exitCode; }

// ---- Shut-down -------------------------------------------------------------------------

void Runner_Stop() {
  Call(g_services.io_shutdown);
  Call(g_services.sound_quit_hardware);
}

void Runner_Shutdown() {
  Call(g_services.achievement_cache_save);
  Call(g_services.network_destroy_all);
  Call(g_services.steam_shutdown);
  Call(g_services.highscore_save_if_changed);
  Code_Constant_Free();
  Function_Free();
  Code_FreeArguments();
  Call(g_services.motion_grid_free_all);
  Room_FreeAll();
  Instance_DestroyAll();
  Run_FreeCarryList();
  ObjectLists_Free();
  Object_FreeAll();
  Call(g_services.particle_free_all);
  Call(g_services.sprite_free);
  TempDir_Remove();
  Call(g_services.display_shutdown);
  Call(g_services.background_free);
  Call(g_services.texture_shutdown);
  Script_Free();
  Variable_Free();
  Call(g_services.font_free);
  LibraryCode_Free();
  Call(g_services.file_bin_close_all);
  Call(g_services.sound_free);
  Call(g_services.graphics_release);
}

void StartUp_InstallStages() {
  RunnerStages stages;
  stages.init = Runner_Init;
  stages.start_up = StartUpStage;
  stages.tick = TickStage;
  stages.end_game = Run_EndGame;
  stages.stop = Runner_Stop;
  stages.shutdown = Runner_Shutdown;
  stages.exit_code = ExitCodeStage;
  Runner_SetStages(stages);
}

void StartUp_Reset() {
  g_services = RunnerServiceHooks();
  for (auto*& family : g_families) family = nullptr;
  g_familiesDefaulted = false;
  g_exitCode = 0;
  g_modulesInstalled = false;
  g_compiledVariables = nullptr;
  g_compiledFunctions = nullptr;
  g_compiledGlobalSlots = 0;
  g_signalled = 0;
  if (g_handlersInstalled) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    g_handlersInstalled = false;
  }
}

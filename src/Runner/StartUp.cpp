/*
 * Takes the process from its command line to a running game and back down again.
 * StartUp_InstallStages hands the stages to Runner.cpp, which runs Runner_Init, Runner_StartUp,
 * the ticks, Runner_Stop and Runner_Shutdown in that order. Failures after init do not leave at
 * once: Fail records an exit code and clears the running flag, so the tick loop is skipped and the
 * normal shut-down still runs. Signals only set a flag, which the tick stage turns into window
 * messages. The shared state lives in Runner_State().start_up.
 */
#include "Runner/StartUp.h"
#include "Base/ProcessReset.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Core/Code.h"
#include "Code/CodeExec.h"
#include "Code/VM.h"
#include "Base/Console.h"
#include "Base/WholeFile.h"
#include "Core/Constants.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_DataStructures.h"
#include "Function/Function_File.h"
#include "Function/Function_Date.h"
#include "Function/Function_Game.h"
#include "Function/Function_Http.h"
#include "Function/Function_Action.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Math.h"
#include "Function/Function_Process.h"
#include "Function/Function_Sound.h"
#include "Option/Options.h"
#include "Host/Process.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/FrameLoop.h"
#include "Room/GlobalBuiltins.h"
#include "Run/RunValues.h"
#include "Run/Instance.h"
#include "Run/RunValues.h"
#include "Runner/CommandLine.h"
#include "Runner/MessagePump.h"
#include "Base/Paths.h"
#include "Runner/Runner.h"
#include "Runner/RunnerState.h"
#include "Runner/Wiring.h"
#include "Script/Script.h"
#include "Core/CodeEngine.h"
#include "Services/Debugger.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Services/Platform.h"
#include "Services/Sound.h"
#include "Services/Sprites.h"
#include "Support/DataStructures.h"
#include "Sound/Sound_Main.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"

namespace {

RunnerModuleState::StartUp& Started() { return Runner_State().start_up; }
// Set by the signal handler, which can reach only a plain flag.
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

constexpr int32_t kDebuggerPort = 6502;

// The link's port: 6502, or TINDRAL_DEBUGGER_PORT (0 lets the system choose,
// which the log then names) so that runs side by side do not collide.
int32_t DebuggerPort() {
  const char* text = std::getenv("TINDRAL_DEBUGGER_PORT");
  // An unset or empty variable means the default port, while "0" is passed on as 0.
  if (text == nullptr || *text == '\0') return kDebuggerPort;
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  // The whole text must be a number in range: "7000" is used, but "7000x", "-1" and "70000" all
  // fall back to 6502. An overflowing number is clamped by strtol to a limit of long and so fails
  // the range test too.
  if (*end != '\0' || port < 0 || port > 65535) return kDebuggerPort;
  return static_cast<int32_t>(port);
}
constexpr int32_t kDeviceFailedExitCode = 255;

// Families without a registrar hold null, so this test lets InitTDLFunctions call every slot.
void Call(void (*hook)()) {
  if (hook) hook();
}

// The text goes through "%s", so a percent sign in it is printed and not taken as a format.
void Log(const char* text) { RunnerConsole().Output("%s", text); }

// ---- Built-in families -------------------------------------------------------------

struct FamilyRow {
  const char* label;
  std::initializer_list<BuiltinFamily> routines;
};

// The order of the rows, and of the families within a row, is the order in which the registrars
// run. A family missing from this table is never registered, even when StartUp_SetFamily gave it a
// registrar.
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

// The miscellaneous family: events and external calls, then variables by
// name, debug output, priority, title and clipboard, then the dates.
void InitMiscFunctions() {
  InitMiscGameFunctions();
  InitProcessFunctions();
  InitDateFunctions();
}

// Fills in the registrars known here, once. The flag matters because InitTDLFunctions calls this
// again: a second fill would overwrite what StartUp_SetFamily put in since. Families not listed
// stay null until a module sets them.
void DefaultFamilies() {
  if (Started().families_defaulted) return;
  Started().families_defaulted = true;
  Started().families[static_cast<int>(BuiltinFamily::Math)] = InitMathFunctions;
  Started().families[static_cast<int>(BuiltinFamily::Game)] = InitGameFunctions;
  Started().families[static_cast<int>(BuiltinFamily::Misc)] = InitMiscFunctions;
  Started().families[static_cast<int>(BuiltinFamily::Interaction)] = InitInteractionFunctions;
  Started().families[static_cast<int>(BuiltinFamily::Action)] = InitActionFunctions;
  // The file family's table holds the HTTP built-ins.
  Started().families[static_cast<int>(BuiltinFamily::Gamepad)] = InitGamepadFunctions;
  Started().families[static_cast<int>(BuiltinFamily::Sound)] = InitSoundFunctions;
  Started().families[static_cast<int>(BuiltinFamily::DS)] = InitDSFunctions;
  Started().families[static_cast<int>(BuiltinFamily::Buffer)] = InitBufferFunctions;
  Started().families[static_cast<int>(BuiltinFamily::File)] = InitFileFunctions;
}

void ClearChangeLists() {
  Instance_ChangedList().clear();
  Instance_DepthList().clear();
  Instance_ActivationList().clear();
}

// ---- Failures ------------------------------------------------------------------------

bool Fail(int32_t code) {
  Started().exit_code = code;
  // RunStages ticks only while running is 1, so clearing it sends a failed start straight to the
  // end-of-game and shut-down stages. The false result lets callers write "return Fail(code)".
  Run_Flags().running = 0;
  return false;
}

bool LoadFailed() {
  Log("Failed to load the game\n");
  return Fail(kLoadFailedExitCode);
}

// Runs in signal context, so it does nothing but set the lock-free flag; logging and posting
// messages wait for StartUp_PollSignals.
void OnSignal(int) { g_signalled = true; }

void TickStage() {
  // Polling comes before the tick, and the main loop drains the messages after it, so a close
  // request posted here is handled in the same round.
  StartUp_PollSignals();
  Run_Tick();
}

int StartUpStage() {
  // The result can be dropped because Fail has already stored the code and stopped the loop. A
  // non-zero return here would make RunStages leave without the shut-down stages.
  Runner_StartUp();
  // A failed start still ends through the normal shut-down; the code comes after.
  return 0;
}

// RunStages asks for this both after a failed init and after the shut-down, so the code must
// outlive Runner_Shutdown, which leaves it alone.
int ExitCodeStage() { return StartUp_ExitCode(); }

}  // namespace

// ---- Hooks and families ------------------------------------------------------------------

void Runner_DeclareServices(std::vector<ServiceRequirement> needs) { Started().needs = std::move(needs); }

// Names the services the executable cannot run without; Runner_Init checks the list. It must be
// declared before init, and it replaces the earlier list as a whole.
void Runner_DeclareExecutableServices() {
  Runner_DeclareServices({
      {Service::World, ServiceNeed::Required},
      {Service::Graphics, ServiceNeed::Required},
      {Service::Sprites, ServiceNeed::Required},
      {Service::Sound, ServiceNeed::Required},
      {Service::Input, ServiceNeed::Required},
      {Service::Platform, ServiceNeed::Required},
      {Service::Debugger, ServiceNeed::Required},
      {Service::Physics, ServiceNeed::Required},
  });
}

void StartUp_SetFamily(BuiltinFamily family, void (*registrar)()) {
  // The defaults go in first so that the registrar given here replaces the default and is not
  // overwritten by it later. Passing null switches a family off.
  DefaultFamilies();
  if (family < BuiltinFamily::Count) Started().families[static_cast<int>(family)] = registrar;
}

void InitTDLFunctions() {
  DefaultFamilies();
  for (const FamilyRow& row : kFamilies) {
    Log(row.label);
    // The label is logged even when nothing is registered. For "Buffers.." the buffer registrar
    // runs by default, while the vertex buffer slot is skipped unless a module has set it.
    for (BuiltinFamily f : row.routines) Call(Started().families[static_cast<int>(f)]);
  }
  Log("Fini\n");
}

// Only the pointers are stored, so the tables must stay alive for as long as the start-up state
// refers to them.
void StartUp_SetCompiledNames(CompiledNameRecord* variables, CompiledNameRecord* functions,
                              int32_t global_slots) {
  Started().compiled_variables = variables;
  Started().compiled_functions = functions;
  Started().compiled_global_slots = global_slots;
}

// ---- Signals ---------------------------------------------------------------------------

void StartUp_InstallSignalHandlers() {
  HostSignals_OnTermination(OnSignal);
  Started().handlers_installed = true;
}

bool StartUp_SignalPending() { return g_signalled; }

bool StartUp_PollSignals() {
  if (!g_signalled) return false;
  // The flag is cleared before the messages are posted, so a signal that arrives meanwhile is seen
  // by the next poll. Several signals between two polls make a single close request.
  g_signalled = false;
  Log("Close requested\n");
  // A closed window is destroyed, and its destruction posts the quit.
  HostMessage close;
  close.kind = HostMessageKind::Close;
  // The close goes in ahead of the quit, because ProcessMessages returns as soon as it meets a
  // quit and would leave a close behind it in the queue.
  HostWindow_Backend().PostMessage(close);
  PostQuit();
  return true;
}

// ---- Start-up --------------------------------------------------------------------------

bool Runner_Init() {
  // The modules are installed first, since the two checks below look at what is connected.
  Runner_InstallModules();
  Started().exit_code = 0;
  std::string missing;
  if (!Services_Check(Started().needs, &missing)) {
    // A module that was never installed must not look like a game that draws nothing.
    std::fprintf(stderr, "%s\n", missing.c_str());
    Log((missing + "\n").c_str());
    // A false result makes RunStages return this code at once, without the shut-down stages. Both
    // checks therefore come before the signal handlers, the temporary folder and the other set-up
    // that would need undoing.
    Started().exit_code = kServiceMissingExitCode;
    return false;
  }
  // So must a drawer, hook or sink that was built but never connected.
  if (!Wiring_Check(&missing)) {
    std::fprintf(stderr, "%s\n", missing.c_str());
    Log((missing + "\n").c_str());
    Started().exit_code = kServiceMissingExitCode;
    return false;
  }
  StartUp_InstallSignalHandlers();
  IGraphicsService& graphics = Services_Graphics();
  graphics.SetBuiltinImages();
  CRC32_Init();
  // A missing temporary folder is only logged; the start goes on, and TempDir_Remove does nothing
  // when no folder was made.
  if (!TempDir_Create()) Log("Could not create the temporary folder\n");
  graphics.DrawInit();
  Code_Constant_Init();
  graphics.ResetViews();
  Services_Sprites().InitParticles();
  Run_Init();
  Services_Sound().StartUp();
  Variable_BuiltIn_Init();
  Services_Platform().LoadSaveInit();
  Services_Platform().HighscoreReset();
  ClearChangeLists();
  ProcessMessages();
  return true;
}

bool InitGraphics() {
  Log("GR_D3D_Init()\n");
  const GeneralRecord& g = LoadGame_Data().general;
  // The textures need the device, so a failure here returns before any of them is set up.
  // Runner_StartUp turns it into exit code 255.
  if (!Services_Graphics().InitDevice(g.window_width, g.window_height, g.flags)) return false;
  ISpriteService& sprites = Services_Sprites();
  Log("Background_InitTextures()\n");
  sprites.InitBackgroundTextures();
  Log("Sprite_InitTextures()\n");
  sprites.InitSpriteTextures();
  Log("Font_InitTextures()\n");
  sprites.InitFontTextures();
  return true;
}

bool DoTheWork() {
  // The steps build on each other, and each failure stops the ones after it: the full load, the
  // global variables, the preparation, then the start of the run.
  if (!LoadGameData()) return LoadFailed();
  Variable_Global_Init();
  Log("PrepareGame()\n");
  if (!PrepareGame()) return Fail(kLoadFailedExitCode);
  Log("Run_Start\n");
  // A failure code of its own is passed on, while 0 becomes 1, so a failed start never ends with
  // the code of a success.
  if (!Run_Start()) return Fail(Run_StartFailureCode() ? Run_StartFailureCode() : 1);
  return true;
}

bool Runner_StartUp() {
  if (!RunnerLoadGame()) return Fail(kLoadFailedExitCode);
  SetWorkingDirectory(LoadGame_Data().game_file);
  Log("Get Resolution\n");
  // The prepass runs before the window is created because the general record supplies the window's
  // width and height; the full load follows in DoTheWork, once window, device and engine are up.
  if (!LoadGameData_Prepass()) return LoadFailed();
  const GeneralRecord& g = LoadGame_Data().general;
  Log("Create Window\n");
  if (!Services_Graphics().CreateWindow(g.window_width, g.window_height)) return Fail(kDeviceFailedExitCode);
  Log("Init Graphics\n");
  if (!InitGraphics()) return Fail(kDeviceFailedExitCode);
  Log("IO Init\n");
  Services_Input().Init();
  Log("Process Messages\n");
  ProcessMessages();
  Log("Start Frame\n");
  Services_Graphics().BeginFrame();
  Log("Part Create Textures\n");
  Services_Sprites().CreateParticleTextures();
  Log("Debug Init Remote Interface\n");
  Services_Debugger().InitRemoteInterface();
  Log("VM Init\n");
  Code_Engine().Init();
  // The server runs code sent to it: a container alone cannot switch it on.
  if (g.DebuggerServerWanted()) {
    if (Runner_Flags().debugger_link) {
      Log("Start Server\n");
      Services_Debugger().StartServer(DebuggerPort());
    } else {
      Log("Debugger link not started: it needs -debug on the command line\n");
    }
  }
  Log("Create Score Form\n");
  Log("Create Load Form\n");
  Log("Create Error Form\n");
  ErrorDialog_Prepare();
  Log("Do The Work\n");
  return DoTheWork();
}

int32_t StartUp_ExitCode() { return Started().exit_code; }

// ---- Shut-down -------------------------------------------------------------------------

void Runner_Stop() {
  Services_Input().Shutdown();
  Services_Sound().QuitHardware();
}

void Runner_Shutdown() {
  // The order below matters: scores and achievements are saved while their modules still hold
  // data, and users go before what they use, so instances are destroyed before objects, scripts
  // and variables are freed.
  Error_EndRepeats();
  IPlatformService& platform = Services_Platform();
  ISpriteService& sprites = Services_Sprites();
  IGraphicsService& graphics = Services_Graphics();
  platform.SaveAchievementCache();
  platform.DestroyNetwork();
  platform.ShutdownSteam();
  platform.SaveHighscoresIfChanged();
  Code_Constant_Free();
  Function_Free();
  Code_FreeArguments();
  platform.FreeMotionGrids();
  Room_FreeAll();
  Instance_DestroyAll();
  // Lists and maps an instance owned but never destroyed (its room ended).
  DS_ResetAll();
  Run_FreeCarryList();
  ObjectLists_Free();
  Object_FreeAll();
  sprites.FreeParticles();
  sprites.FreeSprites();
  TempDir_Remove();
  graphics.DisplayShutdown();
  sprites.FreeBackgrounds();
  graphics.TextureShutdown();
  Script_Free();
  Variable_Free();
  sprites.FreeFonts();
  LibraryCode_Free();
  // Closing the files and flushing the registry can still start writes, so this must stay ahead of
  // File_AwaitWrites.
  platform.CloseBinaryFiles();
  Services_Sound().Free();
  graphics.Release();
  // The saves still on their way are in place before the process ends.
  File_AwaitWrites();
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
  // Puts each field back to its starting value. With families_defaulted cleared, the next
  // DefaultFamilies fills the table again.
  Started().needs = Services_AllRequired();
  for (auto*& family : Started().families) family = nullptr;
  Started().families_defaulted = false;
  Started().exit_code = 0;
  Started().compiled_variables = nullptr;
  Started().compiled_functions = nullptr;
  Started().compiled_global_slots = 0;
  g_signalled = false;
  // The handlers are process-wide, so they are taken out only when this code put them in. The
  // reset in Runner.cpp replaces the whole state object, flag included, so this one has to run
  // before it to know.
  if (Started().handlers_installed) {
    HostSignals_Default();
    Started().handlers_installed = false;
  }
}

TDL_PROCESS_RESET(Runner, 10, StartUp_Reset);

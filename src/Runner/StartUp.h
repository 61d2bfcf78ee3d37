// The runner's start-up and shut-down in their fixed order and the registration
// of every built-in family. The modules' hooks into the loader (chunk readers,
// clearing steps, preparation steps, code tables) are installed in Wiring.cpp.
//
// Runner_Init sets up the tables that need no game; Runner_StartUp loads the
// container, registers the built-ins, opens the window and the device, starts
// input, the VM and the debugger server, then DoTheWork reads the chunks,
// prepares the game and starts it. After the frame loop: Run_EndGame,
// Runner_Stop (input and sound), the posted quit, Runner_Shutdown. Every step
// is announced on the runner's log.
//
// The window, device, input, sound, particles, highscores, the debugger and the
// other services of later subsystems are reached through their services
// (Services/); until their modules install them a step only logs its line.
#pragma once

#include <cstdint>
#include <vector>

#include "Run/LoadGame.h"
#include "Services/Services.h"

// ---- The services the executable needs -------------------------------------------

// What this executable needs of each service (Services/Services.h); a service
// not named counts as required. Both executables declare theirs before
// Runner_Main; Runner_Init checks them after the modules install, and a
// required service still null ends the process with kServiceMissingExitCode
// and a message naming it.
void Runner_DeclareServices(std::vector<ServiceRequirement> needs);
// The executables' common declaration: every service required.
void Runner_DeclareExecutableServices();
constexpr int32_t kServiceMissingExitCode = 1;

// ---- Built-in families -----------------------------------------------------------

// The registration routines, in the order the families run them.
enum class BuiltinFamily {
  Highscore, Game, Math, Graphic, Action, File, Resource, Interaction, D3D, Particle, Misc, DS, Sound,
  DPlay, Physics, Gamepad, Buffer, VertexBuffer, Networking, Shader, VertexFormat, Steam, Jexo, Win8,
  Count
};
// Installs a family's registration routine (null: the family registers nothing
// yet). The math, random and string family registers InitMathFunctions by default.
void StartUp_SetFamily(BuiltinFamily family, void (*registrar)());
// Logs each family's label on one line ("HighScore..Game.. ... Fini\n") and
// runs its routines. Run by the first pass when it reads the general chunk.
void InitTDLFunctions();

// ---- The stages --------------------------------------------------------------------

bool Runner_Init();
// The start-up; false when the game did not start (the run state stays off).
bool Runner_StartUp();
bool InitGraphics();
bool DoTheWork();
void Runner_Stop();
void Runner_Shutdown();

// The process exit code after the stages: 1 when no game file was chosen, the
// container failed to load or prepare, or the game could not start; else 0.
int32_t StartUp_ExitCode();

// The compiled game code's tables of variable and function names and its global
// slot count, handed to the loader by the module wiring (the game executable
// sets them before Runner_Main).
void StartUp_SetCompiledNames(CompiledNameRecord* variables, CompiledNameRecord* functions,
                              int32_t global_slots);
// Installs every module's hooks into the loader, the variable layer, the rooms
// and the frame loop, and the runner's own services (the world), then the
// seams (Wiring_Install); defined in Wiring.cpp. Idempotent,
// and safe to run again after Services_Reset; Runner_Init runs it.
void Runner_InstallModules();
// The start state of this module: no services, the default families, exit code
// 0, the modules not installed, no compiled names, no signal seen, and the
// default actions of SIGTERM and SIGINT back.
void StartUp_Reset();

// Installs SIGTERM and SIGINT handlers; a signal arrives as a window close,
// which the next tick turns into a quit.
void StartUp_InstallSignalHandlers();
// Posts the close and quit when a signal arrived; true then.
bool StartUp_PollSignals();
// A signal came that StartUp_PollSignals has not taken yet (any thread may ask).
bool StartUp_SignalPending();

// Installs the stages above with Runner_SetStages (init, start-up, tick,
// end of game, stop, shut-down, exit code).
void StartUp_InstallStages();

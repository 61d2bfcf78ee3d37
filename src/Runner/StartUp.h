// The runner's start-up and shut-down in their fixed order, the registration of
// every built-in family, and the one place that wires every module's hooks into
// the loader (chunk readers, clearing steps, preparation steps, code tables).
//
// Runner_Init sets up the tables that need no game; Runner_StartUp loads the
// container, registers the built-ins, opens the window and the device, starts
// input, the VM and the debugger server, then DoTheWork reads the chunks,
// prepares the game and starts it. After the frame loop: Run_EndGame,
// Runner_Stop (input and sound), the posted quit, Runner_Shutdown. Every step
// is announced on the runner's log.
//
// The window, device, input, sound, particles, highscores, the debugger and the
// other services of later subsystems are reached through RunnerServiceHooks;
// until their modules install them a step only logs its line.
#pragma once

#include <cstdint>

#include "Run/LoadGame.h"

// ---- Services of later subsystems ---------------------------------------------

struct RunnerServiceHooks {
  // Runner_Init
  void (*graphics_set_builtin_images)() = nullptr;  // Graphics_SetBuiltinImages
  void (*draw_init)() = nullptr;                    // Draw_Init
  void (*views_reset)() = nullptr;                  // the 32 views
  void (*particle_init)() = nullptr;                // Particle_Init
  void (*sound_start_up)() = nullptr;               // Sound_StartUp
  void (*load_save_init)() = nullptr;               // LoadSave_Init
  void (*highscore_reset)() = nullptr;              // Highscore_Reset
  // Runner_StartUp
  bool (*window_create)(int32_t width, int32_t height) = nullptr;  // Window_Create
  bool (*gr_d3d_init)(int32_t width, int32_t height, uint32_t flags) = nullptr;  // GR_D3D_Init
  void (*background_init_textures)() = nullptr;
  void (*sprite_init_textures)() = nullptr;
  void (*font_init_textures)() = nullptr;
  void (*io_init)() = nullptr;                      // IO_Init
  void (*particle_create_textures)() = nullptr;
  void (*debug_init_remote)() = nullptr;            // Debug_InitRemoteInterface
  void (*vm_init)() = nullptr;                      // VM_Init
  // The debugger server; only with "-debug" as well as the container's debug
  // byte clear, and on 127.0.0.1 only.
  bool (*debug_server_start)(int32_t port) = nullptr;
  // Runner_Stop
  void (*io_shutdown)() = nullptr;                  // IO_Shutdown
  void (*sound_quit_hardware)() = nullptr;          // Sound_QuitHardware
  // Runner_Shutdown, in its order
  void (*achievement_cache_save)() = nullptr;
  void (*network_destroy_all)() = nullptr;
  void (*steam_shutdown)() = nullptr;
  void (*highscore_save_if_changed)() = nullptr;
  void (*motion_grid_free_all)() = nullptr;
  void (*particle_free_all)() = nullptr;
  void (*sprite_free)() = nullptr;
  void (*display_shutdown)() = nullptr;
  void (*background_free)() = nullptr;
  void (*texture_shutdown)() = nullptr;
  void (*font_free)() = nullptr;
  void (*file_bin_close_all)() = nullptr;
  void (*sound_free)() = nullptr;
  void (*graphics_release)() = nullptr;
};
// Replaces every hook (null members do nothing, a null window or device succeeds).
void Runner_SetServiceHooks(const RunnerServiceHooks& hooks);
RunnerServiceHooks& Runner_ServiceHooks();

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
// and the frame loop. Idempotent; Runner_Init runs it.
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

// Installs the stages above with Runner_SetStages (init, start-up, tick,
// end of game, stop, shut-down, exit code).
void StartUp_InstallStages();

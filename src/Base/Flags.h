// The process's option flags: a plain value the runner fills from its command
// line at start-up and hands down here, where the modules below it read it
// (options.ini and the container's header adjust a few of them while loading).
// The game file the command line names is kept beside them.
#pragma once

#include <cstdint>
#include <string>

struct RunnerFlags {
  uint8_t debug_mode = 0;
  // Only "-debug" itself sets this: options.ini may turn on debug mode, but the
  // debugger link runs code sent over a socket, so it needs the command line.
  uint8_t debugger_link = 0;
  uint8_t trace = 0;
  uint8_t skip_extension_calls = 0;  // "-ext"
  uint8_t use_vm = 1;                // cleared by "-oldexec"
  uint8_t no_audio = 0;
  uint8_t in_window = 0;
  uint8_t record = 0;
  uint8_t playback = 0;
  uint8_t steam = 0;
  uint8_t software_vertex = 0;
  uint8_t intel_clear_quads = 0;     // "-intel": clears drawn as quads
  uint8_t intel_flush = 0;           // "-intel": the batcher's flush workaround
  uint8_t no_adapter_detection = 0;  // "-vanillaGFX"
  // "-noerrors": holds over the options' reset when the game's chunks are read.
  uint8_t no_error_dialog = 0;
  uint8_t output_file_given = 0;
  uint8_t debug_output_file_given = 0;
  uint8_t debug_overlay = 0;         // the overlay flags (kOverlay...)
  // The live particles all particle systems together may hold (options.ini "ParticleLimit");
  // 0 leaves the particle module's default.
  int32_t particle_limit = 0;
  std::string record_file;           // shared by "-record" and "-playback"
  std::string output_file;
  std::string debug_output_file;
};

// The overlay flags, one byte shared by the command line, options.ini,
// show_debug_overlay, the debug window's "Display FPS" item and the overlay.
constexpr uint8_t kOverlayPanel = 1;      // the panel across the top
constexpr uint8_t kOverlayFrameRate = 2;  // the frame-rate line and graph
constexpr uint8_t kOverlaySwitch = 8;     // the panel's frame-rate switch is active

// The process's flags.
RunnerFlags& Flags_Process();
// Debug mode on with its overlay (the physics report is the caller's).
void Flags_EnableDebugMode();

// The game file: known once "data.win" was found beside the executable or
// "-game" named one (an empty name counts as known).
bool Flags_GameFileKnown();
const std::string& Flags_GameFile();
void Flags_SetGameFile(const std::string& name);
void Flags_ForgetGameFile();

// Back to the values before any option; the game file is forgotten too.
void Flags_Reset();

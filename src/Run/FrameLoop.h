// The frame loop: starting and ending the game, one tick per frame paced to the
// room speed, the fixed order of the event phases inside a frame, and the
// pending room change (Run_State().new_room) that every phase respects.
//
// The run state, paused flag and pending room change live in Run/RunState.h;
// the run values that back built-in variables (score, lives, health, captions,
// the frame rate ...) live here. Entering and leaving rooms is the room
// module's (Run_StartRoom, Run_EndRoom in Room/Room.h).
//
// Drawing, sound, input, the debugger link, physics, paths, particles,
// extensions and the game load reach the loop through FrameHooks and
// IFrameGraphics; until their modules install them nothing is drawn and those
// steps do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Instance;
class CRoom;

// ---- Run values ----------------------------------------------------------------

struct RunValues {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100.0;
  int32_t cursor_sprite = -1;
  int32_t current_view = 0;       // the view being drawn (view_current)
  uint32_t frame_counter = 0;     // frames since the game started
  uint8_t draw_events = 1;        // draw_enable_drawevent
  uint8_t graphics_reset = 0;     // the next tick resets the display first
  uint8_t show_score = 1, show_lives = 0, show_health = 0;
  uint8_t captions_changed = 0;   // the game wrote show_score (saved with the game)
  std::string caption_score = "Score: ";
  std::string caption_lives = "Lives: ";
  std::string caption_health = "Health: ";
};
RunValues& Run_Values();

// Frame timing, in microseconds of Timing_Microseconds.
struct FrameTiming {
  int64_t deadline = 0;        // when the previous frame's wait was due to end
  int64_t tick_start = 0;
  int64_t wait = 0;            // the last tick's planned wait
  int64_t second_start = 0;
  int32_t frames_counted = 0;  // frames counted in the current second
  int32_t fps = 0;             // frames of the last whole second
  float fps_real = 0.0f;       // 1,000,000 / the time since the previous frame
  int64_t previous_frame = 0;
  int64_t delta = 0;           // time since the previous frame (delta_time)
};
FrameTiming& Run_Timing();

// The wait of one tick: room speed (0 or less counts as 1) and the time elapsed
// since the deadline give 1,000,000 / speed - elapsed, at least 0, truncated,
// at most 1,000,000.
int64_t Run_ComputeWait(int32_t room_speed, int64_t elapsed);

// ---- What the loop needs of later modules -------------------------------------------

// The device side of a frame. The null one (the default) draws nothing.
class IFrameGraphics {
 public:
  virtual ~IFrameGraphics() = default;
  virtual void ResetDisplay() {}              // Graphics_ResetDisplay
  virtual void BeginFrame() {}                // Graphics_BeginFrame
  virtual void EndFrame(bool /*present*/) {}  // Graphics_EndFrame
  virtual void DrawRoom() {}                  // Room_Draw
};
// Installs the graphics (not owned); null puts back the null one.
void Run_SetGraphics(IFrameGraphics* graphics);
IFrameGraphics& Run_Graphics();

struct FrameHooks {
  void (*sound_tick)() = nullptr;            // Sound_Tick
  void (*debug_poll)() = nullptr;            // Debug_Poll
  void (*game_load_queued)() = nullptr;      // Game_LoadQueued
  void (*io_update)() = nullptr;             // IO_Update
  void (*jexo_process)() = nullptr;          // JexoFunctions_Process
  bool (*window_active)() = nullptr;         // the main window is the active one (true without)
  void (*draw_virtual_keys)() = nullptr;     // IO_DrawVirtualKeys
  void (*network_process)() = nullptr;       // Network_Process
  void (*steam_process)() = nullptr;         // Steam_Process
  void (*particles_update)() = nullptr;      // Particle_UpdateAll
  // PhysicsWorld::Update of the current room's world (the room has one).
  void (*physics_update)(CRoom* room, int32_t speed, bool some_path) = nullptr;
  // Instance::AdvancePath: true when the instance reached its path's end.
  bool (*advance_path)(Instance* inst) = nullptr;
  void (*io_clear)() = nullptr;              // IO_Clear
  bool (*load_game_file)() = nullptr;        // Game_LoadFile of the last load request
  bool (*extension_initialise)() = nullptr;  // false stops the start
  bool (*extension_finalise)() = nullptr;
  void (*set_cursor)(int32_t cursor) = nullptr;  // Window_SetCursor
  void (*debug_form_create)() = nullptr;     // debug mode: the debug window
  void (*debug_form_close)() = nullptr;      // saves its settings and deletes it
  void (*debug_form_update)() = nullptr;
};
// Replaces every hook (null members do nothing).
void Run_SetHooks(const FrameHooks& hooks);
FrameHooks& Run_Hooks();

// The action libraries' initialisation code texts, one per library (empty for
// this game). LibraryCode_Free forgets them.
void LibraryCode_SetTexts(std::vector<std::string> texts);
bool LibraryCode_Init();
void LibraryCode_Free();

// ---- The loop -------------------------------------------------------------------

// The run values' defaults; run state off, not paused, no change pending.
void Run_Init();
// Turns the run state on, starting the game when it was off, and resets the
// timers. False when the game could not start (the run state is then off).
bool Run_Start();
// Starts the game: event lists, run values, library code, extensions, the cursor,
// the live rooms, the first room. False when the extensions fail to start or the
// room order is empty (no room is entered).
bool StartGame();
// One tick: the wait, sound, the frame, the pending room change, the debugger
// poll. Returns the current room's speed (60 without a room or when the game ends).
int32_t Run_Tick();
// One frame: input, animation, the event phases, drawing and scrolling.
void Run_Frame();
// Ends the game once: room end and game end events, the live rooms deleted,
// the extensions finalised. A second call before the next StartGame does nothing.
void Run_EndGame();
// Whether a game is running (started and not ended).
bool Run_GameRunning();
void Run_Quit();
void Run_Pause();
// Runs one frame while paused (the debug window's single step).
void Run_StepFrame();
void Run_StepOnce();
void Run_ResetTimers();
// Applies the object, depth and activation changes queued during a phase.
void Run_ApplyInstanceChanges();
// Friction, gravity, paths and speeds; true when a physics world stepped instead.
bool Run_Motion(bool some_path);
// Clears the pending change and the input, and loads the last requested game.
void Run_LoadRequestedGame();
// Acts on the pending room change as a tick does; false when the run state ended.
bool Run_HandleRoomChange();
// A change to room r as the room commands ask for it: pending change r and
// transition kind 0; a room that does not exist is the aborting error
// "Unexisting room number: <r>" and leaves -400 pending.
void Run_GotoRoom(int32_t room);

// The exit code of a start that failed after the load (0 when none failed).
int32_t Run_StartFailureCode();

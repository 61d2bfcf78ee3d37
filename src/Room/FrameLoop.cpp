/*
 * Drives a game from start to end and paces it one tick at a time. A tick waits out the room's
 * period, then runs a frame: timing and input, animation, the event phases in order, and drawing.
 * Code in a phase asks for a room change by leaving a word in Run_Flags().new_room; the phases
 * stop at their next check, and Run_HandleRoomChange acts on the word after the frame. Run_Start
 * turns the run state on and sets the timers, so it comes before the first tick. The wait, the
 * frame rate and the frame delta share one FrameTiming.
 */
#include "Room/FrameLoop.h"

#include <string>
#include <utility>

#include "Base/ProcessReset.h"
#include "Base/Timing.h"
#include "Base/WholeFile.h"
#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Value.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomModuleState.h"
#include "Room/RoomTable.h"
#include "Room/Transition.h"
#include "Run/Instance.h"
#include "Run/RunValues.h"
#include "Base/Flags.h"
#include "Base/Messages.h"
#include "Services/Debugger.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Services/Physics.h"
#include "Services/Platform.h"
#include "Services/Sound.h"
#include "Services/Sprites.h"
#include "Services/World.h"

namespace {

RunValues& g_values = Run_Values();
FrameTiming& g_timing = Run_Timing();
FrameLoopState& LoopState() { return Room_State().frame_loop; }

constexpr int32_t kNoRoomSpeed = 60;
constexpr int64_t kSecond = 1000000;

bool ChangePending() { return Run_Flags().new_room != ROOM_CHANGE_NONE; }

int32_t CurrentSpeed() {
  CRoom* room = Room_Current();
  if (!room) return kNoRoomSpeed;
  // The repaired speed is written back to the room, so scripts that read room_speed see 1 from
  // then on.
  if (room->speed <= 0) room->speed = 1;
  return room->speed;
}

// ---- Tick parts ---------------------------------------------------------------

void WarmMemory() {
  MemoryManager::WarmHeap();
  MemoryManager::WarmCode();
}

// The deadline is when the last frame was due. At speed 30 with the deadline at 1,000,000 and the
// clock at 1,010,000, 10,000 have elapsed, the wait is 23,333 and the new deadline is 1,033,333.
// At 1,050,000 the wait is 0 and the deadline becomes the present time, so a late frame is not
// made up by shorter ones.
void WaitForDeadline() {
  FrameTiming& t = g_timing;
  // Done in the time the frame would otherwise sleep.
  Services_Graphics().MakePagesAhead();
  MemoryManager::KeepHeapWarm();
  int64_t now = Timing_Microseconds();
  t.tick_start = now;
  // A deadline still ahead of the clock would make the elapsed time negative and the wait longer
  // than one period.
  if (now < t.deadline) t.deadline = now;
  t.wait = Run_ComputeWait(CurrentSpeed(), now - t.deadline);
  Timing_Wait(t.wait);
  // Built from the planned wait and not from a new clock reading, so sleeping too long counts as
  // elapsed time in the next tick.
  t.deadline = now + t.wait;
}

void CountFrame() {
  FrameTiming& t = g_timing;
  if (t.deadline < t.second_start) t.second_start = t.deadline;
  // Compares whole seconds of the clock, not the time since second_start: going from 1,990,000 to
  // 2,010,000 passes from second 1 to 2 and publishes the count, although only 20,000 went by.
  if (t.deadline / kSecond > t.second_start / kSecond) {
    t.fps = t.frames_counted;
    t.frames_counted = 0;
    t.second_start = t.deadline;
  }
  // Counted after the publishing step, so the frame that crosses into a new second belongs to that
  // second.
  t.frames_counted += 1;
}

// ---- Frame parts --------------------------------------------------------------

// A profiler marker around one part of the frame (colours 0xAABBGGRR).
class FrameMarker {
 public:
  FrameMarker(uint32_t colour, const char* name) { Services_Debugger().ProfilerBegin(colour, name); }
  // Closing in the destructor keeps begin and end paired when Run_Frame returns early out of the
  // step block.
  ~FrameMarker() { Services_Debugger().ProfilerEnd(); }
  FrameMarker(const FrameMarker&) = delete;
  FrameMarker& operator=(const FrameMarker&) = delete;
};

void MeasureFrameTime() {
  int64_t now = Timing_Microseconds();
  g_timing.delta = now - g_timing.previous_frame;
  g_timing.previous_frame = now;
  // The profiler measured it at the end of the previous frame.
  g_timing.fps_real = Services_Debugger().FrameRate();
}

// The index moves by the speed; past either end it wraps once by the frame
// count and the instance gets its animation-end event.
void Animate(Instance* inst) {
  // With 4 frames, index 3.5 and speed 1 give 4.5, which wraps to 0.5; index 0.25 and speed -0.5
  // give -0.25, which wraps to 3.75. A speed above the frame count can leave the index out of
  // range until later frames wrap it again.
  inst->image_index = static_cast<float>(static_cast<double>(inst->image_index) + inst->image_speed);
  const int32_t frames = inst->GetImageNumber();
  bool ended = false;
  if (Real_ToInt32(inst->image_index) >= frames) {
    inst->image_index = static_cast<float>(static_cast<double>(inst->image_index) - frames);
    ended = true;
  } else if (inst->image_index < 0.0f) {
    inst->image_index = static_cast<float>(static_cast<double>(inst->image_index) + frames);
    ended = true;
  }
  // Sent after the wrap, so the event's code sees the wrapped index and its own assignment to it
  // stays.
  if (ended) Event_Perform(inst, inst, inst->object_index, EV_OTHER, EV_OTHER_ANIMATION_END);
}

// Collected before the phases run. If no instance has a running timeline at that point, one
// started later in the frame waits for the next frame's timeline phase.
struct UpdateNotes {
  bool some_timeline = false;
  bool some_path = false;
};

UpdateNotes UpdateInstances(CRoom* room) {
  UpdateNotes notes;
  for (Instance* inst = room->active.head; inst;) {
    // Read before the animation event runs code that may change the list. An instance added behind
    // the last one by that one's event is not visited in this walk.
    Instance* next = inst->next;
    // The previous values are taken before the animation event, so a move made in that event
    // already counts as movement of this frame.
    inst->xprevious = inst->x;
    inst->yprevious = inst->y;
    inst->path_positionprevious = inst->path_position;
    Animate(inst);
    if (inst->timeline_index >= 0 && inst->timeline_running) notes.some_timeline = true;
    if (inst->path_index >= 0) notes.some_path = true;
    inst = next;
  }
  return notes;
}

void NetworkAndSteam() {
  Services_Platform().ProcessNetwork();
  Services_Platform().ProcessSteam();
}

// The phases in their fixed order; false once a room change is pending.
bool RunPhases(const UpdateNotes& notes) {
  bool physics_stepped = false;
  auto after = []() {
    // Applied after each phase and before the check, so the next phase works on the updated
    // instances and the changes go through even when the frame is cut short.
    Room_ApplyInstanceChanges();
    return !ChangePending();
  };
  Event_StepPhase(EV_STEP_BEGIN);
  if (!after()) return false;
  NetworkAndSteam();
  if (!after()) return false;
  if (notes.some_timeline) Event_TimeLinePhase();
  if (!after()) return false;
  Event_AlarmPhase();
  if (!after()) return false;
  Event_KeyboardPhase();
  if (!after()) return false;
  Event_JoystickPhase();
  if (!after()) return false;
  Event_MousePhase();
  if (!after()) return false;
  Event_StepPhase(EV_STEP_NORMAL);
  if (!after()) return false;
  // Motion comes after the normal step and before the outside and collision phases, which
  // therefore test the new positions.
  physics_stepped = Run_Motion(notes.some_path);
  if (!after()) return false;
  Event_OutsidePhase();
  if (!after()) return false;
  Event_AsyncPhase();
  if (!after()) return false;
  // Left out when a physics world did the stepping; Run_Motion's result decides it.
  if (!physics_stepped) Event_CollisionPhase();
  if (!after()) return false;
  Event_StepPhase(EV_STEP_END);
  if (!after()) return false;
  Services_Sprites().UpdateParticles();
  return true;
}

void DrawAndScroll() {
  CRoom* room = Room_Current();
  if (!room) return;
  room->RemoveMarked();
  // Without draw events only the drawing is skipped: backgrounds still scroll and the frame still
  // counts.
  if (g_values.draw_events) {
    Services_Graphics().DrawRoom();
    Room_ApplyInstanceChanges();
  }
  // Looked up again because the room pointer was taken before the drawing and the instance changes
  // ran.
  room = Room_Current();
  if (room) room->ScrollBackgrounds();
  Room_ApplyInstanceChanges();
  g_values.frame_counter += 1;
  if (Flags_Process().debug_mode) Services_Debugger().UpdateForm();
}

void ReportUnexistingRoom(int32_t room) {
  std::string message = "Unexisting room number: " + std::to_string(room);
  Error_Show(message.c_str(), true);
  Run_Flags().new_room = ROOM_CHANGE_ABORT;
}

void RunLibraryText(int32_t index, const std::string& text) {
  CCode code(text.c_str(), false);
  std::string name = "Library." + std::to_string(index);
  // A text that fails to compile is reported and not run; LibraryCode_Init then goes on with the
  // next one.
  if (!code.Compile(name.c_str())) {
    std::string message =
        std::string("COMPILATION ERROR in library initialization code\n") + Code_LastErrorText();
    Error_Show(message.c_str(), true);
    return;
  }
  Instance_RunOnTemporary(&code);
}

}  // namespace

// ---- Values and hooks -----------------------------------------------------------

int64_t Run_ComputeWait(int32_t room_speed, int64_t elapsed) {
  if (room_speed <= 0) room_speed = 1;
  // Speed 60 with 4,000 elapsed gives 16,666.67 - 4,000, so the wait is 12,666. A period is at
  // most one second, so the upper limit below matters only for a negative elapsed time.
  double w = 1e6 / static_cast<double>(room_speed) - static_cast<double>(elapsed);
  if (w < 0.0) w = 0.0;
  int64_t wait = Real_ToInt64(w);
  return wait > kSecond ? kSecond : wait;
}

void LibraryCode_SetTexts(std::vector<std::string> texts) { LoopState().library_texts = std::move(texts); }

bool LibraryCode_Init() {
  // Empty texts are passed over but keep their place, so the third text is compiled as Library.2
  // even when the first two are empty.
  for (size_t i = 0; i < LoopState().library_texts.size(); ++i) {
    if (!LoopState().library_texts[i].empty()) RunLibraryText(static_cast<int32_t>(i), LoopState().library_texts[i]);
  }
  return true;
}

void LibraryCode_Free() { LoopState().library_texts.clear(); }

TDL_PROCESS_RESET(Tables, 100, LibraryCode_Free);

int32_t Run_StartFailureCode() { return LoopState().start_failure; }

// ---- Start and end --------------------------------------------------------------

void Run_Init() {
  // Assigned through the references, so g_values and g_timing go on naming the same objects. The
  // library texts are not touched here; LibraryCode_Free drops them.
  g_values = RunValues();
  g_timing = FrameTiming();
  RunFlags& s = Run_Flags();
  s.running = 0;
  s.paused = 0;
  s.new_room = ROOM_CHANGE_NONE;
  LoopState().game_running = false;
  LoopState().start_failure = 0;
}

TDL_PROCESS_RESET(World, 40, Run_Init);

bool StartGame() {
  RunnerConsole().Output("StartGame()\n");
  Timing_Init();
  ObjectLists_Build();
  g_values.score = 0;
  g_values.lives = -1;
  g_values.cursor_sprite = -1;
  g_values.frame_counter = 0;
  Transition_Kind() = 0;
  if (Flags_Process().debug_mode) {
    RunnerConsole().Output("Create Debug Form\n");
    Services_Debugger().CreateForm();
  }
  LibraryCode_Init();
  if (!Services_Platform().InitialiseExtensions()) {
    RunnerConsole().Output("Failed to initialise the extensions: the game does not start\n");
    return false;
  }
  Services_Graphics().SetCursor(Options_Get().show_cursor ? 0 : -1);
  Room_ResetLive();
  int32_t first = Room_First();
  if (!Room_Exists(first)) {
    RunnerConsole().Output("The game has no first room to start in\n");
    return false;
  }
  // Set before the first room is entered, so code run there can already end the game. On the
  // failed returns above it is still false, and Run_EndGame then does nothing.
  LoopState().game_running = true;
  Run_StartRoom(first, true);
  RunnerConsole().Output("StartGame() - DONE\n");
  RunnerConsole().Output("Memory in use: %lld bytes in %lld blocks\n",
                         static_cast<long long>(MemoryManager::LiveBytes()),
                         static_cast<long long>(MemoryManager::LiveBlocks()));
  return true;
}

bool Run_Start() {
  RunFlags& s = Run_Flags();
  // When the run state is already on, the game is not started again: the call only lifts a pause
  // and resets the timers, so the paused time does not count as a late frame.
  if (!s.running) {
    s.running = 1;
    if (!StartGame()) {
      // Nothing to tick without a room: the process ends as a failed start.
      s.running = 0;
      s.paused = 0;
      LoopState().start_failure = 1;
      return false;
    }
    // Loading is done: later blocks come from memory made present in the first
    // frame's wait, after the first frame is on the screen, and the first save
    // finds its writer thread running.
    Timing_AddIdleWork(WarmMemory);
    File_StartWriter();
  }
  s.running = 1;
  s.paused = 0;
  Run_ResetTimers();
  return true;
}

void Run_ResetTimers() {
  Timing_Init();
  int64_t now = Timing_Microseconds();
  // The first frame is due at once: no frame before it has a period to wait
  // out, and the window shows the game a whole period sooner.
  g_timing.deadline = now - kSecond;
  g_timing.second_start = now;
  g_timing.fps = 0;
  g_timing.frames_counted = 0;
  ProcessMessages();
  RunnerConsole().Output("**********************************.\n");
  RunnerConsole().Output("Entering main loop.\n");
  RunnerConsole().Output("**********************************.\n");
  // The clock is read again so that the time spent on messages and console output stays out of the
  // first frame's delta.
  g_timing.previous_frame = Timing_Microseconds();
}

bool Run_GameRunning() { return LoopState().game_running; }

void Run_EndGame() {
  // Ending twice would run the game end events and the extensions' finalisers twice.
  if (!LoopState().game_running) return;
  // Cleared first, so a call made from the room end or game end events returns at once.
  LoopState().game_running = false;
  if (Flags_Process().debug_mode) Services_Debugger().CloseForm();
  Run_EndRoom(true);
  Room_DeleteLiveRooms();
  if (Services_Platform().FinaliseExtensions()) Services_Graphics().SetCursor(0);
}

void Run_Quit() {
  RunFlags& s = Run_Flags();
  s.running = 0;
  s.paused = 0;
  // In debug mode only the run state goes off: the game is not ended and no quit is posted.
  if (Flags_Process().debug_mode) return;
  Run_EndGame();
  PostQuit();
}

void Run_Pause() { Run_Flags().paused = 1; }

void Run_StepFrame() {
  if (Run_Flags().running && Run_Flags().paused) Run_StepOnce();
}

void Run_StepOnce() {
  ProcessMessages();
  Run_Frame();
  // Closes the graphics frame after the step and opens the next one at once, the reverse of
  // Run_Tick's order. Nothing is waited for or counted towards fps here.
  if (!ChangePending() && g_values.draw_events) {
    Services_Graphics().EndFrame(true);
    Services_Graphics().BeginFrame();
  }
  if (Run_HandleRoomChange()) ProcessMessages();
}

// ---- The tick ---------------------------------------------------------------------

bool Run_HandleRoomChange() {
  RunFlags& s = Run_Flags();
  // Copied so that the change still goes to r if code run while leaving the room writes another
  // request.
  const int32_t r = s.new_room;
  switch (r) {
    case ROOM_CHANGE_NONE:
      return true;
    case ROOM_CHANGE_ABORT:
    case ROOM_CHANGE_END_GAME:
      // Only the run state goes off here; game_running stays set, and Run_EndGame still has its
      // work to do.
      s.running = 0;
      return false;
    case ROOM_CHANGE_LOAD_GAME:
      Run_LoadRequestedGame();
      return true;
    case ROOM_CHANGE_RESTART:
      Run_EndGame();
      if (!StartGame()) {
        s.running = 0;
        LoopState().start_failure = 1;
        return false;
      }
      return true;
    default:
      break;
  }
  // Any other word must name a room: entering one that does not exist would run
  // a frame in no room at all.
  if (!Room_Exists(r)) {
    ReportUnexistingRoom(r);
    s.running = 0;
    return false;
  }
  Run_EndRoom(false);
  Run_StartRoom(r, false);
  return true;
}

int32_t Run_Tick() {
  MemoryManager::NewFrame();
  WaitForDeadline();
  CountFrame();
  Services_Sound().Tick();
  if (!Run_Flags().paused) {
    IGraphicsService& gfx = Services_Graphics();
    // Done before BeginFrame, so the display is never reset inside an open frame.
    if (g_values.graphics_reset) {
      gfx.ResetDisplay();
      g_values.graphics_reset = 0;
    }
    gfx.BeginFrame();
    Run_Frame();
    Services_Input().DrawVirtualKeys();
    // Room numbers start at 0, so a pending room makes the argument false, while the negative
    // words leave it to draw_events.
    Services_Graphics().EndFrame(Run_Flags().new_room < 0 && g_values.draw_events);
    if (!Run_HandleRoomChange()) return kNoRoomSpeed;
  }
  Services_Debugger().Poll();
  return CurrentSpeed();
}

void Run_Frame() {
  MeasureFrameTime();
  Services_Platform().ProcessGameLoad();
  Services_Input().Update();
  Services_Platform().ProcessJexo();
  // Input and the game load are already handled, but instances, drawing and the frame counter
  // stand still while the window is inactive.
  if (Options_Get().pause_when_inactive && !Services_Graphics().WindowActive()) return;
  CRoom* room = Room_Current();
  if (!room) return;
  {
    const FrameMarker marker(0xff00c000u, "Step");
    UpdateNotes notes = UpdateInstances(room);
    // A pending change ends the frame here: nothing is drawn or scrolled and the frame counter
    // stays.
    if (!RunPhases(notes)) return;
  }
  const FrameMarker marker(0xffc00000u, "Draw");
  DrawAndScroll();
}

bool Run_Motion(bool some_path) {
  CRoom* room = Room_Current();
  if (!room) return false;
  if (room->world) {
    Services_Physics().Update(room, CurrentSpeed(), some_path);
    return true;
  }
  // An instance whose created_stamp is above this value still moves in the walk but gets no
  // end-of-path event.
  const uint64_t stamp = Instance_DispatchCounter();
  Instance_DispatchCounter() += 1;
  for (Instance* inst = room->active.head; inst;) {
    Instance* next = inst->next;
    inst->ApplyFrictionGravity();
    bool path_end = Services_World().AdvancePath(inst);
    if (path_end && inst->created_stamp <= stamp)
      Event_Perform(inst, inst, inst->object_index, EV_OTHER, EV_OTHER_END_OF_PATH);
    // Added last, so friction, gravity and speeds set in the end-of-path event already act in this
    // frame: x 10 with hspeed 2.5 becomes 12.5.
    inst->SetPosition(static_cast<float>(static_cast<double>(inst->x) + inst->hspeed),
                      static_cast<float>(static_cast<double>(inst->y) + inst->vspeed));
    inst = next;
  }
  return false;
}

void Run_LoadRequestedGame() {
  // Cleared before loading, so a change that the load itself asks for is kept. After a failed load
  // the loop carries on.
  Run_Flags().new_room = ROOM_CHANGE_NONE;
  Services_Input().Clear();
  if (!Services_Platform().LoadRequestedGame())
    RunnerConsole().Output("Loading the requested game failed\n");
}

void Run_GotoRoom(int32_t room) {
  Run_Flags().new_room = room;
  Transition_Kind() = 0;
  if (!Room_Exists(room)) {
    std::string message = "Unexisting room number: " + std::to_string(room);
    Error_ReportRuntime(message.c_str(), true);
    // Written after the report, so the abort word stands whatever was left there meanwhile.
    Run_Flags().new_room = ROOM_CHANGE_ABORT;
  }
}

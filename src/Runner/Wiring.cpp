/*
 * Joins the runner's modules by handing each one the function pointers, adapter objects and chunk
 * readers it calls in the others. The small functions and classes up front are those adapters:
 * they convert arguments, choose defaults or read the loaded game's data on behalf of a module
 * that does not know the loader. Installing only stores pointers and hooks. The real work happens
 * later, when the loader, a frame or an error calls through them. A table pairs each seam's name
 * with a probe, and Wiring_Check runs the probes to find what was left unconnected, so it makes
 * sense only after Wiring_Install. The flags for notices shown once live in the runner's state,
 * where Wiring_Reset clears them.
 */
#include "Runner/Wiring.h"

#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Leaving.h"
#include "Base/Messages.h"
#include "Base/Paths.h"
#include "Base/ProcessReset.h"
#include "Code/VM.h"
#include "Core/Code.h"
#include "Core/CodeEngine.h"
#include "Core/ScriptError.h"
#include "Debug/DebugLink.h"
#include "Debug/DebuggerService.h"
#include "Effect/Effect.h"
#include "Extension/Extension.h"
#include "Font/Font.h"
#include "Function/Function_D3D.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_Highscore.h"
#include "Function/Function_Network.h"
#include "Function/Function_Particle.h"
#include "Function/Function_Physics.h"
#include "Function/Function_Platform.h"
#include "Function/Function_Resource.h"
#include "Function/Function_Shader.h"
#include "Function/Function_Steam.h"
#include "Function/Function_VertexFormat.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/Shader.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Host/Clipboard.h"
#include "Host/Dialog.h"
#include "Host/GraphicsDevice.h"
#include "Host/WindowProc.h"
#include "IO/InputService.h"
#include "IO/Score.h"
#include "IO/VirtualKeys.h"
#include "Motion/MotionGrid.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Option/Options.h"
#include "Particle/Particle.h"
#include "Path/Path.h"
#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsService.h"
#include "Platform/MemoryManager.h"
#include "Room/GlobalBuiltins.h"
#include "Room/RoomDraw.h"
#include "Room/RoomTable.h"
#include "Run/BuiltinVariables.h"
#include "Run/Chunks.h"
#include "Run/GameData.h"
#include "Run/PrepareGame.h"
#include "Run/RunValues.h"
#include "Runner/CodeCheck.h"
#include "Runner/HostServices.h"
#include "Runner/MessagePump.h"
#include "Runner/PlatformService.h"
#include "Runner/RunnerState.h"
#include "Runner/SpriteService.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "Services/Debugger.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Services/Sprites.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite.h"
#include "Support/PlatformServices.h"
#include "Support/ProcessServices.h"
#include "TimeLine/TimeLine.h"
#include "Variable/Variable.h"

namespace {

// Gives a reference into the runner's state, so the flags set through it last until Wiring_Reset
// assigns a fresh value.
RunnerModuleState::Wiring& WiringState() { return Runner_State().wiring; }

// The caller's flag decides, not the text: two messages need two flags, or the second would never
// show.
void SayOnce(bool* said, const char* text) {
  if (*said) return;
  *said = true;
  // The text goes in as an argument and not as the format, so a percent sign in it prints as it
  // is.
  RunnerConsole().Output("%s", text);
}

// ---- The error report ----

bool GlobalsHaveVariables() {
  // A missing list and an empty one both answer false; DumpGlobals likewise tests for null itself
  // and then prints nothing.
  const CVariableList* globals = Variable_Global_List();
  return globals != nullptr && globals->Count() > 0;
}

void DumpGlobals(tagIConsole& console) {
  if (const CVariableList* globals = Variable_Global_List()) globals->Dump(console);
}

// What the reporter on the ground needs of the modules above it.
void HostLeaveFullScreen() { Services_Graphics().LeaveFullScreen(); }
void HostUpdateDebugger() { Services_Debugger().UpdateForm(); }
void HostClearInput() { Services_Input().Clear(); }
// Needs both halves: the pending room change says that the game is to be aborted, and the posted
// quit is what goes to the message queue.
void HostAbortGame() {
  Run_Flags().new_room = ROOM_CHANGE_ABORT;
  PostQuit();
}
bool HostDialogVisible() { return Dialog_Backend().Visible(); }
int HostMessageBox(const char* text) { return Dialog_MessageBox(Dialog_Caption(), text); }

// The host is filled completely before Error_SetHost gets it, so the reporter is never given a
// half-filled set of calls. A call added to ErrorHost needs its line here.
void InstallErrorHost() {
  ErrorHost host;
  host.leave_full_screen = HostLeaveFullScreen;
  host.update_debugger = HostUpdateDebugger;
  host.clear_input = HostClearInput;
  host.abort_game = HostAbortGame;
  host.dialog_visible = HostDialogVisible;
  host.run_error_dialog = Dialog_RunErrorDialog;
  host.message_box = HostMessageBox;
  Error_SetHost(host);
}

// A fatal error ends the process from inside a frame: the hardware goes first,
// in the normal shut-down's order (input and sound, then the device before
// its window), so the exit's destructors find nothing left to release.
void FatalShutdown() {
  Runner_Stop();
  Services_Graphics().Release();
}

// ---- Drawing ----

void GridRectangle(float x1, float y1, float x2, float y2, int32_t colour) {
  // The cast keeps the colour's bits, and the same value goes to all four corners, so the
  // rectangle has one even colour.
  const auto c = static_cast<uint32_t>(colour);
  Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
}

void VirtualKeySizes(int32_t* window_w, int32_t* window_h, int32_t* gui_w, int32_t* gui_h) {
  *window_w = Window_GetWidth();
  *window_h = Window_GetHeight();
  *gui_w = Display_GuiWidth();
  *gui_h = Display_GuiHeight();
}

// Opaque white rectangles in window space, two triangles each.
void VirtualKeyDraw(const std::vector<VirtualKeyRect>& rects) {
  // The push is undone by the pop at the end, which stands outside the null test so that a failed
  // allocation still restores the previous space. An early return between them would leave window
  // space on for whatever is drawn next.
  Graphics_PushWindowSpace();
  // Six vertices are asked for per rectangle, so 3 rectangles ask for 18. The loop below writes
  // exactly that many; changing one means changing the other.
  auto* v = static_cast<VertexTextured*>(
      Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, static_cast<int32_t>(rects.size() * 6)));
  if (v != nullptr) {
    for (const VirtualKeyRect& r : rects) {
      // Read the two arrays in pairs. A rectangle from (0,0) to (10,20) gives the triangle (0,0),
      // (10,0), (10,20) and then (10,20), (0,20), (0,0): they share the diagonal and turn the same
      // way.
      const float xs[6] = {r.x1, r.x2, r.x2, r.x2, r.x1, r.x1};
      const float ys[6] = {r.y1, r.y1, r.y2, r.y2, r.y2, r.y1};
      for (int i = 0; i < 6; ++i) *v++ = VertexTextured{xs[i], ys[i], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
  }
  Graphics_PopWindowSpace();
}

void HighscoreDraw(double x, double y, const std::string& text) {
  Text_Draw(static_cast<float>(x), static_cast<float>(y), text.c_str(), -1, -1);
}

// Passes the same two trailing values as HighscoreDraw, so that the text is measured the way it is
// drawn.
double HighscoreWidth(const std::string& text) { return Text_StringWidth(text.c_str(), -1, -1); }

// The physics debug drawing in the runner's primitives and draw colour.
class RendererPhysicsDraw final : public IPhysicsDraw {
 public:
  void SetColour(uint32_t colour) override { Graphics_SetColour(colour); }
  // Only the low 24 bits are kept: 0xFF102030 comes back as 0x102030.
  uint32_t Colour() const override { return Graphics_GetColour() & 0xFFFFFFu; }  // without its alpha
  void Line(float x1, float y1, float x2, float y2) override { Draw_Line(x1, y1, x2, y2); }
  void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) override {
    Draw_Triangle(x1, y1, x2, y2, x3, y3, outline);
  }
  void Ellipse(float x1, float y1, float x2, float y2, bool outline) override {
    Draw_Ellipse(x1, y1, x2, y2, outline);
  }
};

// Has static storage because Wiring_Install passes on its address. It holds no data of its own;
// the colour it sets is the renderer's shared one.
RendererPhysicsDraw g_physicsDraw;

// ---- The window ----

void WindowTitle(const std::string& title) {
  // Asked afresh on each call, so a title set once a window exists reaches it even if earlier ones
  // were only logged.
  if (Display_Host().HasWindow()) {
    Display_Host().SetCaption(title.c_str());
    return;
  }
  SayOnce(&WiringState().said_no_title, "No window: the application title is kept but not shown\n");
}

// The handle is returned either way; a zero only adds the notice, and only the first time.
uint32_t WindowHandle() {
  const uint32_t handle = Display_Host().WindowHandle();
  if (handle == 0) SayOnce(&WiringState().said_no_handle, "No system window: window_handle gives 0\n");
  return handle;
}

// ---- The code entries the code objects bind to ----

class LoadedCodeEntries final : public ICodeContainer {
 public:
  // The flag alone is not enough: a container marked as byte code but with no code entries answers
  // false.
  bool HasByteCode() const override { return LoadGame_Data().byte_code && !LoadGame_Data().code.empty(); }
  int32_t EntryCount() const override { return static_cast<int32_t>(LoadGame_Data().code.size()); }
  bool Entry(int32_t index, CodeEntryInfo* out) const override;
  const char* String(int32_t index) const override { return LoadGame_String(index); }
  int32_t StringCount() const override { return static_cast<int32_t>(LoadGame_Data().strings.size()); }
};

// Describes one code entry without copying it: the name, words and texts all point into the loaded
// game's data and must not be used after that data is cleared or replaced. On false, *out is
// untouched.
bool LoadedCodeEntries::Entry(int32_t index, CodeEntryInfo* out) const {
  const GameData& d = LoadGame_Data();
  if (index < 0 || static_cast<size_t>(index) >= d.code.size()) return false;
  const CodeEntry& e = d.code[index];
  // The range test must come before the pointer below is formed, since the offset and size come
  // from the file. An entry whose offset is 0 is refused as having no code.
  if (e.offset == 0 || !LoadGame_InContainer(e.code_offset, e.code_size)) return false;
  out->name = e.name.c_str();
  out->words = reinterpret_cast<const uint32_t*>(d.block.data() + e.code_offset);
  // Handed over as stored, in the same unit the container test used, and not converted to a count
  // of the 32-bit words that the pointer addresses.
  out->size = static_cast<int32_t>(e.code_size);
  out->string_count = static_cast<int32_t>(d.strings.size());
  // Debug data is optional and each of its tables may be shorter than the code list, so each is
  // tested by itself. With 8 source texts and 10 sets of words, index 9 gets words but no text.
  // Fields not filled here keep what the caller put in them.
  if (d.debug.loaded) {
    if (static_cast<size_t>(index) < d.debug.source_texts.size())
      out->source_text = d.debug.source_texts[index].c_str();
    if (static_cast<size_t>(index) < d.debug.debug_words.size()) {
      const DebugInfo::Words& w = d.debug.debug_words[index];
      // This offset counts from the debug data's own block, not from the game container's block
      // used above.
      out->debug_words = reinterpret_cast<const uint32_t*>(d.debug.block.data() + w.offset);
      out->debug_count = static_cast<int32_t>(w.count);
    }
  }
  return true;
}

// Holds no data and asks the loader on every call, so a game loaded later is seen without
// installing it again.
const LoadedCodeEntries g_codeEntries;

// ---- The built-in variables' sources ----

void InstallVariableSources() {
  // The sources are functions and not values because both change while the game runs; each read of
  // the variable fetches the current one.
  InstanceBuiltinSources sources;
  sources.async_load = []() { return Event_AsyncLoad(); };
  sources.delta_time = []() { return Run_Timing().delta; };
  Variable_BuiltIn_SetSources(sources);
}

// ---- The loader's modules ----

// The families of the modules Runner_InstallModules installs (physics comes with
// its service, Runner_InstallPhysics). The platform-service built-ins register
// right after the achievement cache loads.
void InstallModuleFamilies() {
  // These calls only store the routines; InitTDLFunctions runs them later, so every family must be
  // set before the loader reaches that point.
  StartUp_SetFamily(BuiltinFamily::Highscore, Score_LoadAtStart);
  StartUp_SetFamily(BuiltinFamily::Graphic, InitGraphicFunctions);
  StartUp_SetFamily(BuiltinFamily::Resource, InitResourceFunctions);
  StartUp_SetFamily(BuiltinFamily::D3D, Init3DFunctions);
  StartUp_SetFamily(BuiltinFamily::Particle, InitParticleFunctions);
  StartUp_SetFamily(BuiltinFamily::DPlay, InitDPlayFunctions);
  StartUp_SetFamily(BuiltinFamily::VertexBuffer, InitVertexBufferFunctions);
  StartUp_SetFamily(BuiltinFamily::Networking, InitNetworkingFunctions);
  StartUp_SetFamily(BuiltinFamily::Shader, InitShaderFunctions);
  StartUp_SetFamily(BuiltinFamily::VertexFormat, InitVertexFormatFunctions);
  StartUp_SetFamily(BuiltinFamily::Steam, InitSteamFunctions);
  // A family holds a single routine, so the two calls are wrapped in one. The lambda captures
  // nothing, which is what lets it serve as a plain function pointer.
  StartUp_SetFamily(BuiltinFamily::Jexo, [] {
    PlatformServices_Init();
    InitPlatformFunctions();
  });
  StartUp_SetFamily(BuiltinFamily::Win8, InitWin8Functions);
}

// Turns Script_Load's error text into the loader's error state, since a chunk reader can only
// answer true or false. After a failure the script table is empty, not partly filled.
bool ScptReader(const ChunkContext& ctx) {
  std::string error;
  if (Script_Load(ctx.container, ctx.chunk, &error)) return true;
  LoadGame_SetError(error);
  return false;
}

// ---- The table ----

const std::vector<WiringSeam> kSeams = {
    {"error report VM view", Error_VMViewInstalled, true},
    {"error report global variables", Error_GlobalVariablesHookInstalled, true},
    {"fatal exit shut-down", Error_FatalShutdownInstalled, true},
    {"error reporter host", Error_HostInstalled, true},
    {"message pump", Messages_PumpInstalled, true},
    {"window input", HostWindow_InputInstalled, true},
    {"code engine", Code_EngineInstalled, true},
    {"code entries", Code_ContainerInstalled, true},
    {"error report time line names", Error_TimeLineNameHookInstalled, true},
    {"built-in variable sources", Variable_BuiltIn_SourcesInstalled, true},
    {"built-in registration", LoadGame_RegisterBuiltinsInstalled, true},
    {"motion grid drawing", MotionGrid_RectangleDrawerInstalled, true},
    {"virtual key drawing", VirtualKeys_WindowInstalled, true},
    {"highscore table text", Highscore_TextInstalled, true},
    {"physics debug drawing", Physics_DrawInstalled, true},
    {"window title", Support_WindowTitleHookInstalled, true},
    {"window handle", Support_WindowHandleHookInstalled, true},
    {"clipboard", Clipboard_BackendInstalled, true},
    {"room particle drawing", Room_ParticleHooksInstalled, true},
    {"particle effects", Particle_EffectHooksInstalled, true},
};

}  // namespace

void Wiring_InstallProcess() {
  InstallErrorHost();
  MessagePump_Install();
  HostWindow_SetInput(&Input_Service());
}

void Wiring_Install() {
  Wiring_InstallProcess();
  // The code object (Core) runs its code through the engines above it: byte
  // code on the VM, or trees under "-oldexec", chosen by that flag alone.
  Code_SetEngine(&Code_VMEngine());
  // The object reads the loader's data only when asked, so it can be installed before any game is
  // loaded.
  Code_SetContainer(&g_codeEntries);
  Error_SetTimeLineNameHook(TimeLine_GetName);
  InstallVariableSources();
  // Stored here, not called: the registration waits until the loader asks for it.
  LoadGame_SetRegisterBuiltins(InitTDLFunctions);
  Error_SetVMView(&VM_ErrorView());
  Error_SetGlobalVariablesHook(GlobalsHaveVariables, DumpGlobals);
  Error_SetFatalShutdown(FatalShutdown);
  // A run's debugger key file and temporary folder go with the run, however it ends.
  Leaving_AddStep(Debug_RemoveKeyFile);
  Leaving_AddStep(TempDir_Remove);
  MotionGrid_SetRectangleDrawer(GridRectangle);
  VirtualKeyWindow keys;
  keys.sizes = VirtualKeySizes;
  keys.draw = VirtualKeyDraw;
  VirtualKeys_SetWindow(keys);
  HighscoreText text;
  text.draw = HighscoreDraw;
  text.width = HighscoreWidth;
  Highscore_SetText(text);
  Physics_SetDraw(&g_physicsDraw);
  Support_SetWindowTitleHook(WindowTitle);
  Support_SetWindowHandleHook(WindowHandle);
  Clipboard_SetBackend(&HostClipboard_Backend());
  RoomParticleHooks particles;
  particles.highest_depth = ParticleSystem_HighestDepth;
  particles.highest_depth_below = ParticleSystem_HighestDepthBelow;
  particles.draw_at_depth = ParticleSystem_DrawAtDepth;
  Room_SetParticleHooks(particles);
  Effect_Install();
}

void Runner_InstallModules() {
  Chunk_RegisterReader("SCPT", ScptReader);
  Chunk_RegisterReader("EXTN", Extension_Load);
  PrepareGame_SetStep(PrepareStep::Extensions, Extension_Prepare);
  LoadGame_SetClearHook(ResourceTable::Scripts, Script_Clear);
  PrepareGame_SetStep(PrepareStep::CodeCheck, CodeCheck_Prepare);
  PrepareGame_SetStep(PrepareStep::Constants, Code_Constant_Prepare);
  PrepareGame_SetStep(PrepareStep::Scripts, Script_Prepare);
  TimeLine_InstallLoader();
  Object_InstallLoader();
  Room_InstallLoader();
  Path_InstallLoader();
  Sprite_InstallLoader();
  Shader_Install();
  Font_InstallLoader();
  Script_InstallLookup();
  Resource_InstallNameFinders();
  // The compiled names are read once, at this point. Setting them with StartUp_SetCompiledNames
  // afterwards has no effect on the loader until this function runs again.
  const RunnerModuleState::StartUp& started = Runner_State().start_up;
  LoadGame_SetCompiledNames(started.compiled_variables, started.compiled_functions,
                            started.compiled_global_slots);
  GlobalBuiltins_Install();
  Runner_InstallPlatformService();
  Sound_Install();
  FunctionD3D_Install();
  InstallModuleFamilies();
  // Includes Wiring_InstallProcess, so a program that already ran that part at its entry simply
  // has the same objects set again.
  Wiring_Install();
}

void Runner_InstallHostServices() {
  MemoryManager::TuneHeap();
  Input_InstallService();
  Services_SetGraphics(&GraphicsService_Instance());
  Sound_InstallService();
  Runner_InstallPhysics();
  Services_SetSprites(&SpriteService_Instance());
  Texture_InstallPageCreator();
  Debug_InstallService();
}

void Runner_InstallPhysics() {
  Physics_Install();
  // Set here and not with the other families, so that the physics built-ins are registered only in
  // a program that installs physics.
  StartUp_SetFamily(BuiltinFamily::Physics, InitPhysicsFunctions);
}

const std::vector<WiringSeam>& Wiring_Seams() { return kSeams; }

// Looks at the flag alone and does not run the probe. Every row of the table is now marked as
// built, so the list comes back empty.
std::vector<std::string> Wiring_NotBuilt() {
  std::vector<std::string> out;
  for (const WiringSeam& seam : kSeams)
    if (!seam.built) out.emplace_back(seam.name);
  return out;
}

// Runs the probes at each call, so the answer is the state at that moment. A seam marked as not
// built is passed over even when it is empty.
std::vector<std::string> Wiring_Unwired() {
  std::vector<std::string> out;
  for (const WiringSeam& seam : kSeams)
    if (seam.built && !seam.installed()) out.emplace_back(seam.name);
  return out;
}

// Needs a non-null message, which is emptied first and stays empty on success. Seams not built are
// only logged and never make the check fail.
bool Wiring_Check(std::string* message) {
  std::string waiting;
  for (const WiringSeam& seam : kSeams)
    if (!seam.built && !seam.installed()) waiting += (waiting.empty() ? "" : ", ") + std::string(seam.name);
  if (!waiting.empty()) RunnerConsole().Output("Not built yet: %s\n", waiting.c_str());
  const std::vector<std::string> unwired = Wiring_Unwired();
  message->clear();
  // Names follow the table's order. If the title and the clipboard were missing, the text would
  // end up as "Not connected at start-up: window title, clipboard."
  for (const std::string& name : unwired) *message += (message->empty() ? "" : ", ") + name;
  if (message->empty()) return true;
  *message = "Not connected at start-up: " + *message + ".";
  return false;
}

// Puts back only the window's input and the notice flags; the other seams keep whatever was last
// installed in them.
void Wiring_Reset() {
  HostWindow_SetInput(&Input_Service());
  WiringState() = RunnerModuleState::Wiring();
}

TDL_PROCESS_RESET(Runner, 160, Wiring_Reset);

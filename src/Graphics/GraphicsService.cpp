/*
 * Carries out the runner's window, device and frame requests by passing them to the Window,
 * Display and Graphics functions, and itself keeps only the display host. CreateWindow installs
 * that host and Release takes it out again. Within a frame, BeginFrame first carries out a pending
 * display reset, and DrawRoom calls the function stored by GraphicsService_SetRoomDrawing, if
 * there is one.
 */
#include "Graphics/GraphicsService.h"

#include <algorithm>

#include "Base/ProcessReset.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Run/GameData.h"

namespace {

// Graphics_ResetState leaves room_drawing alone, so the two pointers are cleared by a reset entry
// of their own.
void ForgetRoomDrawing() { Graphics_State().room_drawing = RoomDrawing{}; }

}  // namespace

TDL_PROCESS_RESET(Graphics, 130, ForgetRoomDrawing);

void GraphicsService_SetRoomDrawing(void (*draw)(), void (*size_window)()) {
  Graphics_State().room_drawing.draw = draw;
  Graphics_State().room_drawing.size_window = size_window;
}

GraphicsService::GraphicsService(IDisplayHost* host) : host_(host) {}
GraphicsService::~GraphicsService() = default;

void GraphicsService::ResetViews() { View_Clear(); }

// A host that is already there, passed in or made by an earlier call, is kept, and width and
// height then reach only the logical size. Returns false when no host could be made.
bool GraphicsService::CreateWindow(int32_t width, int32_t height) {
  Window_SetLogicalSize(width, height);
  const GeneralRecord& general = LoadGame_Data().general;
  if (!host_) {
    owned_ = HostDisplay_Create(width, height, general.flags, general.display_name);
    host_ = owned_.get();
  }
  Display_SetHost(host_);
  if (!host_) return false;
  Window_SetCaption(general.display_name.c_str());
  Window_SetCursor((general.flags & kWindowCursor) ? 0 : -1);
  return true;
}

void GraphicsService::SetBuiltinImages() { Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size()); }

void GraphicsService::DrawInit() { Draw_Init(); }

bool GraphicsService::InitDevice(int32_t width, int32_t height, uint32_t flags) {
  // The table is emptied even if the device then fails to start; the screen size is set only once
  // it has started.
  Texture_ResetTable();
  if (!GR_D3D_Init(width, height, flags)) return false;
  Graphics_SetScreenSize(width, height);
  return true;
}

bool GraphicsService::SaveScreen(const char* path) {
  const D3DTexture* screen = Display_State().screen;
  if (!screen) return false;
  // The smaller of window and screen texture, so the read stays within both: a 1024 x 768 window
  // over an 800 x 600 texture saves 800 x 600.
  const int32_t w = std::min(Window_GetLogicalWidth(), screen->Width());
  const int32_t h = std::min(Window_GetLogicalHeight(), screen->Height());
  std::vector<uint8_t> pixels = Graphics_GrabScreen(w, h, 0, 0, w, h);
  if (pixels.empty()) return false;
  // The grab gives blue first and the PNG writer takes red first; without the swap the two would
  // change places in the file.
  Graphics_SwapRedBlue(&pixels);
  return write_png_file(path, pixels.data(), w, h);
}

void GraphicsService::TextureShutdown() { Texture_Shutdown(); }

void GraphicsService::ResetDisplay() {
  // Cleared before the reset, so that a request raised while it runs is kept for the next
  // BeginFrame.
  Window_ClearResetPending();
  Graphics_ResetDisplay();
}

void GraphicsService::BeginFrame() {
  if (Window_ResetPending()) ResetDisplay();
  Graphics_BeginFrame();
}

void GraphicsService::EndFrame(bool present) { Graphics_EndFrame(present); }

void GraphicsService::MakePagesAhead() {
  // Nothing ahead before the first frame is on the screen: that frame waits
  // for no page it does not show, nor holds one in memory.
  if (!Display_State().presented) return;
  // A quarter of a 2048 x 2048 page's rows a frame: its copy to the device
  // stays a small part of the frame.
  constexpr int64_t kPixelsAFrame = 2048 * 512;
  Texture_MakeAheadStep(kPixelsAFrame);
}
void GraphicsService::DrawRoom() {
  if (Graphics_State().room_drawing.draw) Graphics_State().room_drawing.draw();
}
void GraphicsService::UpdateWindowSize() {
  if (Graphics_State().room_drawing.size_window) Graphics_State().room_drawing.size_window();
}
bool GraphicsService::WindowActive() { return Window_HasFocus(); }
void GraphicsService::SetCursor(int32_t cursor) { Window_SetCursor(cursor); }
void GraphicsService::SetWindowColour(int32_t colour) { Window_SetColour(colour); }

bool GraphicsService::WindowToRoom(int32_t x, int32_t y, float* room_x, float* room_y) {
  // Starts from the window position, so both results are defined even if the conversion writes
  // nothing. They are handed back when the point is outside too, so the return value has to be
  // checked.
  int32_t rx = x, ry = y;
  const bool inside = Window_MouseToRoom(x, y, &rx, &ry);
  *room_x = static_cast<float>(rx);
  *room_y = static_cast<float>(ry);
  return inside;
}

int32_t GraphicsService::MultisampleLevels() { return static_cast<int32_t>(Display_State().multisample_levels); }
void GraphicsService::LeaveFullScreen() { Display_LeaveFullScreen(); }
void GraphicsService::SwitchFullScreen() { Window_SetFullScreen(!Window_GetFullScreen()); }
void GraphicsService::DisplayShutdown() { Display_Shutdown(); }

// The order matters: the graphics are released while the host is still installed, and Display lets
// go of the host before owned_ destroys it, or it would be left pointing at a freed object. With
// host_ null, a later CreateWindow makes a new host, even where the constructor was given one.
void GraphicsService::Release() {
  Graphics_Release();
  Display_SetHost(nullptr);
  host_ = nullptr;
  owned_.reset();
}

GraphicsService& GraphicsService_Instance() { return Graphics_State().service; }

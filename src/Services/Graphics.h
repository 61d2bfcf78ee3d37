// What the runner's core asks of the window, the device and drawing: the
// start-up steps, the frame's begin and end, drawing a room, the cursor, the
// screen grab and the shut-down. The null service (the default) has no window,
// draws nothing and lets every step succeed.
#pragma once

#include <cstdint>

class IGraphicsService {
 public:
  virtual ~IGraphicsService() = default;
  // Runner_Init
  virtual void SetBuiltinImages() = 0;  // Graphics_SetBuiltinImages
  virtual void DrawInit() = 0;          // Draw_Init
  virtual void ResetViews() = 0;        // the 32 views
  // Runner_StartUp; false fails the start.
  virtual bool CreateWindow(int32_t width, int32_t height) = 0;                 // Window_Create
  virtual bool InitDevice(int32_t width, int32_t height, uint32_t flags) = 0;   // GR_D3D_Init
  // The frame.
  virtual void ResetDisplay() = 0;            // Graphics_ResetDisplay
  virtual void BeginFrame() = 0;              // Graphics_BeginFrame
  virtual void EndFrame(bool present) = 0;    // Graphics_EndFrame
  virtual void DrawRoom() = 0;                // Room_Draw
  virtual void UpdateWindowSize() = 0;        // Room_UpdateWindowSize
  // A bounded share of the work of making the container's texture pages before
  // they are first drawn; once a frame, in the time the frame would wait.
  virtual void MakePagesAhead() = 0;
  // The window: whether it is the active one, its cursor, the colour around
  // the drawn area (the options' window colour) and the orientations allowed
  // (options.ini).
  virtual bool WindowActive() = 0;
  virtual void SetCursor(int32_t cursor) = 0;  // Window_SetCursor
  virtual void SetWindowColour(int32_t colour) = 0;
  virtual void SetAllowedOrientations(bool landscape, bool portrait, bool landscape_flipped,
                                      bool portrait_flipped) = 0;
  // Maps a point in client pixels to room coordinates through the views being
  // drawn and the letterbox; false when no view covers it (the point is then
  // mapped through the last view tried; with no views, passed through).
  virtual bool WindowToRoom(int32_t x, int32_t y, float* room_x, float* room_y) = 0;
  // The multisample levels the device supports, bit n for level n (display_aa).
  virtual int32_t MultisampleLevels() = 0;
  // Display_LeaveFullScreen: before a dialog or an error report shows.
  virtual void LeaveFullScreen() = 0;
  // Alt+Enter: full screen on or off, at the next frame.
  virtual void SwitchFullScreen() = 0;
  // Grabs the screen at the window's logical size and writes it as a PNG file;
  // false when the grab failed.
  virtual bool SaveScreen(const char* path) = 0;
  // Runner_Shutdown, in its order.
  virtual void DisplayShutdown() = 0;
  virtual void TextureShutdown() = 0;
  virtual void Release() = 0;  // Graphics_Release
};

class NullGraphicsService : public IGraphicsService {
 public:
  void SetBuiltinImages() override {}
  void DrawInit() override {}
  void ResetViews() override {}
  bool CreateWindow(int32_t, int32_t) override { return true; }
  bool InitDevice(int32_t, int32_t, uint32_t) override { return true; }
  void ResetDisplay() override {}
  void BeginFrame() override {}
  void EndFrame(bool) override {}
  void MakePagesAhead() override {}
  void DrawRoom() override {}
  void UpdateWindowSize() override {}
  bool WindowActive() override { return true; }
  void SetCursor(int32_t) override {}
  void SetWindowColour(int32_t) override {}
  void SetAllowedOrientations(bool, bool, bool, bool) override {}
  bool WindowToRoom(int32_t x, int32_t y, float* room_x, float* room_y) override {
    *room_x = static_cast<float>(x);
    *room_y = static_cast<float>(y);
    return false;
  }
  int32_t MultisampleLevels() override { return 0; }
  void LeaveFullScreen() override {}
  void SwitchFullScreen() override {}
  bool SaveScreen(const char*) override { return false; }
  void DisplayShutdown() override {}
  void TextureShutdown() override {}
  void Release() override {}
};

// Installs the graphics (not owned); null puts back the null service.
void Services_SetGraphics(IGraphicsService* graphics);
IGraphicsService& Services_Graphics();

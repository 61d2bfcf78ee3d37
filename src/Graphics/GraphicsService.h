// The graphics service of the runner and the game: the window, the device and
// the frame through Display and Window; drawing a room and the window size
// that follows its views through what the room module hands down.
#pragma once

#include <memory>

#include "Graphics/Display.h"
#include "Services/Graphics.h"

class GraphicsService : public IGraphicsService {
 public:
  // host: the display host to use (not owned); null makes the SDL one at
  // CreateWindow.
  explicit GraphicsService(IDisplayHost* host = nullptr);
  ~GraphicsService() override;

  void SetBuiltinImages() override;
  void DrawInit() override;
  void ResetViews() override;
  bool CreateWindow(int32_t width, int32_t height) override;
  bool InitDevice(int32_t width, int32_t height, uint32_t flags) override;
  void ResetDisplay() override;
  void BeginFrame() override;
  void EndFrame(bool present) override;
  void MakePagesAhead() override;
  void DrawRoom() override;
  void UpdateWindowSize() override;
  bool WindowActive() override;
  void SetCursor(int32_t cursor) override;
  void SetWindowColour(int32_t colour) override;
  void SetAllowedOrientations(bool, bool, bool, bool) override {}
  bool WindowToRoom(int32_t x, int32_t y, float* room_x, float* room_y) override;
  int32_t MultisampleLevels() override;
  void LeaveFullScreen() override;
  void SwitchFullScreen() override;
  bool SaveScreen(const char* path) override;
  void DisplayShutdown() override;
  void TextureShutdown() override;
  void Release() override;

 private:
  IDisplayHost* host_;
  std::unique_ptr<IDisplayHost> owned_;
};

// Room_Draw and Room_UpdateWindowSize (Room_InstallDrawing); until then a room
// draws nothing and does not size the window.
void GraphicsService_SetRoomDrawing(void (*draw)(), void (*size_window)());

// The process's graphics service for the executables.
GraphicsService& GraphicsService_Instance();

// Drawing the current room once per frame: the window size that follows the
// room's views, the views that follow an instance, each visible view drawn
// into its port or its surface (backgrounds, the depth merge of instances,
// tiles and particle systems, foregrounds), then the GUI layer and the cursor
// sprite. The graphics service calls Room_Draw and Room_UpdateWindowSize,
// which Room_InstallDrawing hands it.
#pragma once

#include <cstdint>

class CRoom;

struct RoomRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Layer depths (only 3D mode uses them) and the cap of a merged item's depth.
constexpr float kRoomBackgroundDepth = 12000.0f;
constexpr float kRoomForegroundDepth = -12000.0f;
constexpr float kRoomAfterDepth = -13000.0f;
constexpr float kRoomMergeDepthCap = 11000.0f;
// The particle hook's answer when no system remains, and the bound below
// which the merge takes a depth for "none".
constexpr float kParticleNone = -1000000000.0f;
constexpr float kParticleEnd = -100000000.0f;

void Room_Draw();
// Hands Room_Draw and Room_UpdateWindowSize to the graphics service
// (Room_InstallLoader runs it).
void Room_InstallDrawing();

// The GUI layer's size set by display_set_gui_size (-1: the back buffer's).
int32_t& Display_GuiWidth();
int32_t& Display_GuiHeight();
// Starts decoding, on the worker threads, the texture pages a room shows as
// it is entered: its visible background layers', tiles' and instances' sprite
// frames'. Its first draw then waits only for what is not decoded yet.
void Room_PrefetchPages(const CRoom* room);
void Room_UpdateWindowSize();
void Room_UpdateViews();
void Room_DrawView(const RoomRect& rect);
void Room_DrawMerged(const RoomRect& rect);
void Room_DrawGUI(const RoomRect& rect);

// The view rectangle for a view at this position and angle: its own
// rectangle, or one widened to hold the turned view.
RoomRect Room_ViewRect(int32_t xview, int32_t yview, int32_t wview, int32_t hview, float angle);

// The frame of cursor_sprite drawn (saved with the game).
int32_t& Room_CursorImageIndex();

// What the merge asks of particle systems; until they install theirs there
// are none (the highest depth is kParticleNone).
struct RoomParticleHooks {
  float (*highest_depth)() = nullptr;            // ParticleSystem_HighestDepth
  float (*highest_depth_below)(float) = nullptr;  // ParticleSystem_HighestDepthBelow
  void (*draw_at_depth)(float) = nullptr;        // ParticleSystem_DrawAtDepth
};
void Room_SetParticleHooks(const RoomParticleHooks& hooks);
bool Room_ParticleHooksInstalled();

// Back to the start of the process: no particle hooks, cursor frame 0.
void RoomDraw_Reset();

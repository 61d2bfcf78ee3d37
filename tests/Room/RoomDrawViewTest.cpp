// Views: following an instance (borders, speed limits, the room clamp, object
// or instance id, no live instance), the view table and port scale, the ports
// and view areas each view is drawn through, surfaces as view targets, the
// widened rectangle of a turned view and the window size that follows the views.
#include <algorithm>

#include "Graphics/D3DTexture.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/Surface.h"
#include "Graphics/Window.h"
#include "RoomDrawTestWorld.h"

namespace {

using roomdrawtest::RoomDrawWorld;

// Works on views of the room that SetUp entered (1000 x 800), either by calling Room_UpdateViews
// alone or by drawing whole frames on the recording display. Tests that draw must call OpenDisplay
// first; the others only read the view fields and the view table.
class RoomDrawView : public RoomDrawWorld {
 protected:
  // Besides returning view i, this switches views on for the whole room and makes view i visible;
  // its other fields keep what they had. Tests that need views off, or a view left hidden, go
  // through room->views directly, because a call here would undo that.
  RoomView& View(int32_t i) {
    room->views_enabled = 1;
    RoomView& v = *room->views[i];
    v.visible = 1;
    return v;
  }
};

// One horizontal follow step: the view before the update, the followed x, and the xview expected
// after a single Room_UpdateViews. An hspeed of -1 means no limit, while 0 means no movement at
// all.
struct FollowCase {
  const char* name;
  int32_t room_w;
  int32_t xview, wview, hborder, hspeed;
  float inst_x;
  int32_t expected;
};

TEST_F(RoomDrawView, FollowingAnInstanceHorizontally) {
  // Past the left border the view goes to x - hborder (110 - 32 = 78), past the right one to x +
  // hborder - wview (290 + 32 - 200 = 122). Centring halves in integers: 500 - 201 / 2 = 400. The
  // room clamp gives 1000 - 200 = 800 at the right edge, and for a view wider than the room 320 -
  // 640 = -320, so the right edge wins over the left. With a limit, 100 moves towards 432 by 5
  // only, to 105.
  const FollowCase cases[] = {
      {"inside the borders: stays", 1000, 100, 200, 32, -1, 200.0f, 100},
      {"left of the border: border kept", 1000, 100, 200, 32, -1, 110.0f, 78},
      {"right of the border: border kept", 1000, 100, 200, 32, -1, 290.0f, 122},
      {"on the right border exactly: stays", 1000, 100, 200, 32, -1, 268.0f, 100},
      {"borders of half the view or more: centred", 1000, 0, 640, 400, -1, 500.0f, 180},
      {"centred with an odd width", 1000, 0, 201, 101, -1, 500.0f, 400},
      {"clamped at the left edge", 1000, 100, 200, 32, -1, 10.0f, 0},
      {"clamped at the right edge", 1000, 700, 200, 32, -1, 990.0f, 800},
      {"a view wider than the room ends negative", 320, 0, 640, 32, -1, 100.0f, -320},
      {"speed limits the move", 1000, 100, 200, 32, 5, 600.0f, 105},
      {"speed limits the move left", 1000, 500, 200, 32, 7, 10.0f, 493},
      {"speed 0 keeps the view still", 1000, 100, 200, 32, 0, 600.0f, 100},
      {"speed -1 lets it jump", 1000, 100, 200, 32, -1, 600.0f, 432},
      {"position rounds halves to even (200.5 -> 200)", 1000, 0, 100, 32, -1, 200.5f, 132},
      {"position rounds halves to even (201.5 -> 202)", 1000, 0, 100, 32, -1, 201.5f, 134},
  };
  for (const FollowCase& c : cases) {
    room->width = c.room_w;
    Instance* inst = room->CreateInstance(c.inst_x, 50.0f, 0);
    RoomView& v = View(0);
    v.xview = c.xview;
    v.wview = c.wview;
    v.hborder = c.hborder;
    v.hspeed = c.hspeed;
    // A view as tall as the room (800) has no room to move vertically, so yview must stay 0
    // whatever the horizontal case does.
    v.yview = 0;
    v.hview = 800;
    // Following by id ties each case to its own instance, independent of the object's instance
    // list.
    v.object = inst->id;
    Room_UpdateViews();
    EXPECT_EQ(v.xview, c.expected) << c.name;
    EXPECT_EQ(v.yview, 0) << c.name;
    room->DeleteInstance(inst);
  }
}

TEST_F(RoomDrawView, FollowingVerticallyUsesItsOwnBorderAndSpeed) {
  Instance* inst = room->CreateInstance(500.0f, 700.0f, 0);
  RoomView& v = View(0);
  v.xview = 400;
  v.wview = 200;
  v.yview = 100;
  v.hview = 300;
  v.hborder = 10;
  v.vborder = 50;
  // The border rule asks for 450, but from 100 a single update may move only 20, hence 120.
  // Horizontally 500 already lies inside the borders (410 to 590), so xview would stay at 400 even
  // without the zero hspeed.
  v.vspeed = 20;
  v.hspeed = 0;
  v.object = 0;
  Room_UpdateViews();
  EXPECT_EQ(v.yview, 120) << "limited by vspeed";
  EXPECT_EQ(v.xview, 400);
  v.vspeed = -1;
  Room_UpdateViews();
  EXPECT_EQ(v.yview, 450) << "700 + 50 - 300";
  // The border rule now gives 790 + 50 - 300 = 540, which the clamp brings back to 500.
  inst->y = 790.0f;
  Room_UpdateViews();
  EXPECT_EQ(v.yview, 500) << "clamped to the room's height (800 - 300)";
}

TEST_F(RoomDrawView, WhichInstanceIsFollowed) {
  Instance* first = room->CreateInstance(600.0f, 0.0f, 0);
  // Creation order matters: following object 0 picks the instance created first, so the two need
  // different x positions to be told apart.
  Instance* second = room->CreateInstance(900.0f, 0.0f, 0);
  Instance* drawer = room->CreateInstance(300.0f, 0.0f, 1);
  RoomView& v = View(0);
  v.wview = 100;
  // A border of half the width makes every followed x give its own xview, x - 50: 600 gives 550,
  // 900 gives 850 and 300 gives 250.
  v.hborder = 50;  // centred
  struct Case {
    const char* name;
    int32_t object;
    int32_t expected;
  } cases[] = {
      {"an object: its first instance", 0, 550},
      {"an instance id", second->id, 850},
      {"another object", 1, 250},
      {"an object with no instance: stays", 2, 7},
      {"an id of no instance: stays", 199999, 7},
      {"no object: stays", -1, 7},
  };
  for (const Case& c : cases) {
    // 7 is a start value that no followed instance would produce, so finding it afterwards shows
    // that the view did not move.
    v.xview = 7;
    v.object = c.object;
    Room_UpdateViews();
    EXPECT_EQ(v.xview, c.expected) << c.name;
  }
  // Marked or deactivated instances are not followed.
  first->marked = 1;
  // The object is named again because the last case left it at -1, which follows nothing.
  v.object = 0;
  v.xview = 7;
  Room_UpdateViews();
  EXPECT_EQ(v.xview, 850) << "the marked first instance is passed over";
  second->deactivated = 1;
  v.xview = 7;
  Room_UpdateViews();
  EXPECT_EQ(v.xview, 7) << "no live instance of the object";
  // xview is still 7 from the check before, so it needs no reset here or for the marked instance
  // below.
  v.object = second->id;
  Room_UpdateViews();
  EXPECT_EQ(v.xview, 7) << "a deactivated instance named by id";
  drawer->marked = 1;
  v.object = drawer->id;
  Room_UpdateViews();
  EXPECT_EQ(v.xview, 7) << "a marked instance named by id";
  second->deactivated = 0;
}

TEST_F(RoomDrawView, ViewTableAndPortScale) {
  Display_State().client_w = 1280;
  Display_State().client_h = 480;
  RoomView& a = View(0);
  a.xport = 0, a.yport = 0, a.wport = 320, a.hport = 240;
  a.xview = 10, a.yview = 20, a.wview = 160, a.hview = 120, a.angle = 15.0f;
  RoomView& b = View(3);
  b.xport = 320, b.yport = 0, b.wport = 320, b.hport = 240;
  b.surface_id = 4;
  // Copies the room's views into the table that View_Get reads, with whole-number fields turned
  // into floats, and works out the port scale from the client size set above.
  Room_UpdateViews();
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(View_Get(i)->visible, i == 0 || i == 3) << i;
  const ViewRecord* v0 = View_Get(0);
  EXPECT_EQ(v0->xview, 10.0f);
  EXPECT_EQ(v0->hview, 120.0f);
  EXPECT_EQ(v0->wport, 320.0f);
  EXPECT_EQ(v0->angle, 15.0f);
  EXPECT_EQ(View_Get(3)->xport, 320.0f);
  EXPECT_EQ(View_Get(3)->surface, 4);
  // Ports span 640 x 240 of a 1280 x 480 client: scale 2 both ways. The
  // mouse mapping reads it: client x 700 is port x 350, inside view 3.
  int32_t x = 0, y = 0;
  // The view is as large as its port (320 x 240), so a port pixel is one room unit and only the
  // port scale and the two offsets take part in the mapping. The table has to be updated again
  // before the mapping sees these values.
  b.xview = 1000, b.wview = 320, b.hview = 240;
  Room_UpdateViews();
  Window_SetLogicalSize(1280, 480);
  ASSERT_TRUE(View_WindowToRoom(3, 700, 100, &x, &y));
  EXPECT_EQ(x, 1030) << "(700 / 2) - 320 + 1000";
  EXPECT_EQ(y, 50);

  room->views_enabled = 0;
  Room_UpdateViews();
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(View_Get(i)->visible, 0) << "views off hide every entry " << i;
}

// Below 0.001 degrees either way the rectangle is exact; from there on it grows by half the height
// on the left and right (101 / 2 = 50) and half the width at the top and bottom (200 / 2 = 100).
// The growth is the same at 0.001 and at 90 degrees: it does not depend on the angle, and is
// enough to cover the turned view at any of them.
TEST_F(RoomDrawView, TurnedViewRectangleIsWidened) {
  struct Case {
    float angle;
    RoomRect expected;
  } cases[] = {
      {0.0f, {100, 50, 300, 151}},
      {0.0009f, {100, 50, 300, 151}},
      {-0.0009f, {100, 50, 300, 151}},
      {0.001f, {50, -50, 350, 251}},
      {90.0f, {50, -50, 350, 251}},
  };
  for (const Case& c : cases) {
    const RoomRect r = Room_ViewRect(100, 50, 200, 101, c.angle);
    EXPECT_EQ(r.left, c.expected.left) << c.angle;
    EXPECT_EQ(r.top, c.expected.top) << c.angle;
    EXPECT_EQ(r.right, c.expected.right) << c.angle;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.angle;
  }
}

TEST_F(RoomDrawView, EachViewIsDrawnThroughItsScaledPort) {
  OpenDisplay(640, 480);
  // The client is doubled after the display was opened at 640 x 480, in both the host and the
  // display state so that they agree. The two ports together span 640 x 480, which gives scale 2:
  // view 1's port at x 320, 320 x 480, becomes 640, 640 x 960.
  host.client_w = 1280;
  host.client_h = 960;
  Display_State().client_w = 1280;
  Display_State().client_h = 960;
  RoomView& a = View(0);
  a.xport = 0, a.yport = 0, a.wport = 320, a.hport = 240;
  a.xview = 0, a.yview = 0, a.wview = 320, a.hview = 240;
  RoomView& b = View(1);
  b.xport = 320, b.yport = 0, b.wport = 320, b.hport = 480;
  b.xview = 500, b.yview = 0, b.wview = 160, b.hview = 240;
  Room_Draw();
  EXPECT_EQ(host.device->CallsStartingWith("SetViewport"),
            (std::vector<std::string>{"SetViewport 0 0 640 480", "SetViewport 640 0 640 960",
                                      "SetViewport 0 0 1280 960", "SetViewport 0 0 1280 960"}))
      << "each view's port at scale 2, then the whole client for what follows and the GUI";
  EXPECT_EQ(Run_Values().current_view, 0);
  const ViewArea area = Graphics_GetViewArea();
  EXPECT_EQ(area.w, 1280.0f) << "the GUI layer's area is the client's without a GUI size";
  EXPECT_EQ(area.h, 960.0f);
}

TEST_F(RoomDrawView, ViewCurrentDuringEachView) {
  OpenDisplay();
  // Slot 0 is the code of objDraw's draw event, so it runs once in each view the instance is drawn
  // in and records the view current at that moment.
  eventtest::Actions()[0] = [](Instance*, Instance*) {
    eventtest::Trace().push_back("view " + std::to_string(Run_Values().current_view));
  };
  Add(1, 10, 10, 0, 1);
  View(2).wport = 100;
  View(5).wport = 100;
  eventtest::Trace().clear();
  Room_Draw();
  std::vector<std::string> views;
  // The trace can hold lines from other sources, so only those this action wrote are compared.
  for (const std::string& line : eventtest::Trace())
    if (line.rfind("view", 0) == 0) views.push_back(line);
  EXPECT_EQ(views, (std::vector<std::string>{"view 2", "view 5"}));
  EXPECT_EQ(Run_Values().current_view, 0);
}

TEST_F(RoomDrawView, SurfaceViewDrawsAtItsOwnScale) {
  OpenDisplay(640, 480);
  Display_State().client_w = 1280;
  Display_State().client_h = 960;
  const int32_t surface = Surface_Create(200, 100);
  ASSERT_TRUE(Surface_Exists(surface));
  RoomView& a = View(0);
  // This 320 x 240 port sets the extent of the screen: 1280 / 320 and 960 / 240 both give scale 4.
  // The surface view's port ends at 210 x 120, inside it, and is used unscaled on its surface.
  a.xport = 0, a.yport = 0, a.wport = 320, a.hport = 240;
  RoomView& b = View(1);
  b.xport = 10, b.yport = 20, b.wport = 200, b.hport = 100;
  b.surface_id = surface;
  RoomView& c = View(2);
  c.xport = 0, c.yport = 0, c.wport = 320, c.hport = 240;
  c.surface_id = 77;  // no such surface: drawn to the screen
  host.device->calls.clear();
  const int32_t depth = RenderTarget_Depth();
  Room_Draw();
  // One viewport for each of the three views, in order, then the two for the whole client that
  // close the frame. View 2 gets the screen's viewport because its surface does not exist.
  EXPECT_EQ(host.device->CallsStartingWith("SetViewport"),
            (std::vector<std::string>{"SetViewport 0 0 1280 960", "SetViewport 10 20 200 100",
                                      "SetViewport 0 0 1280 960", "SetViewport 0 0 1280 960",
                                      "SetViewport 0 0 1280 960"}))
      << "port scale 4: the surface view at scale 1, the others at the window's scale";
  EXPECT_EQ(RenderTarget_Depth(), depth) << "the surface target is popped after its view";
  // The surface's texture became render target 0 between the views.
  bool set_surface = false;
  for (const std::string& line : host.device->calls)
    if (line.rfind("SetRenderTarget 0", 0) == 0) set_surface = true;
  EXPECT_TRUE(set_surface);
}

// The window's colour shows wherever the first visible view does not clear
// the screen with the room's colour: under a view that covers the whole port
// with it, the window's colour is never cleared.
TEST_F(RoomDrawView, TheWindowColourIsClearedOnlyWhereItCanShow) {
  // The window's colour is given with red in the low byte, so 0x0000FF shows up in the device's
  // log as FFFF0000. Green reads the same in both orders.
  OpenDisplay(640, 480);
  Window_SetColour(0x0000FF);  // red; the device takes 0xAARRGGBB
  room->colour = 0x00FF00;     // green
  const int32_t surface = Surface_Create(64, 64);
  ASSERT_TRUE(Surface_Exists(surface));
  struct ViewSpec {
    int32_t xport, yport, wport, hport, surface_id;
  };
  struct Case {
    const char* name;
    bool show_colour;
    std::vector<ViewSpec> views;
    Port port;  // the port before the frame is drawn
    bool window_cleared;
  };
  const Port whole{0, 0, 640, 480};
  // Only the first visible view decides. In the surface case the second view covers the whole
  // screen and the window's colour is cleared all the same, whereas a missing surface counts as
  // drawing to the screen. In the last case the port starts at -10, -10, outside the view, so part
  // of it could show the window's colour.
  const Case cases[] = {
      {"one view over the whole screen", true, {{0, 0, 640, 480, -1}}, whole, false},
      {"a view over the top-left quarter", true, {{0, 0, 320, 240, -1}, {320, 240, 320, 240, -1}}, whole, true},
      {"the whole screen without the room's colour", false, {{0, 0, 640, 480, -1}}, whole, true},
      {"the first view on a surface, the next over the whole screen", true,
       {{0, 0, 640, 480, surface}, {0, 0, 640, 480, -1}}, whole, true},
      {"the first view's surface missing: it draws on the screen", true, {{0, 0, 640, 480, 77}}, whole, false},
      {"a port reaching past the view", true, {{0, 0, 640, 480, -1}}, Port{-10, -10, 650, 490}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room->show_colour = c.show_colour;
    // Views from the case before stay visible otherwise, and a case with one view would be drawn
    // with two.
    for (int32_t i = 0; i < kRoomLayerCount; ++i) room->views[i]->visible = 0;
    for (size_t i = 0; i < c.views.size(); ++i) {
      RoomView& v = View(static_cast<int32_t>(i));
      v.xport = c.views[i].xport, v.yport = c.views[i].yport, v.wport = c.views[i].wport, v.hport = c.views[i].hport;
      v.xview = 0, v.yview = 0, v.wview = v.wport, v.hview = v.hport;
      v.surface_id = c.views[i].surface_id;
    }
    // Set for every case, since drawing a frame changes the port and this one is part of what
    // decides the clear.
    Graphics_SetPort(c.port.x, c.port.y, c.port.w, c.port.h);
    host.device->calls.clear();
    Room_Draw();
    bool window = false, room_colour = false;
    for (const std::string& line : host.device->CallsStartingWith("Clear 7 ")) {
      window = window || line.rfind("Clear 7 FFFF0000", 0) == 0;
      room_colour = room_colour || line.rfind("Clear 7 FF00FF00", 0) == 0;
    }
    EXPECT_EQ(window, c.window_cleared);
    EXPECT_EQ(room_colour, c.show_colour);
  }
  Surface_Free(surface);
}

TEST_F(RoomDrawView, WindowSizeFollowsTheVisiblePorts) {
  OpenDisplay(640, 480);
  struct Case {
    const char* name;
    bool views;
    int32_t right, bottom;  // of view 1's port; view 4 invisible at 2000 x 2000
    int32_t w, h;
  } cases[] = {
      {"without views: the room's size", false, 0, 0, 1000, 800},
      {"the largest port corner", true, 700, 500, 700, 500},
      {"at least 8", true, 3, 5, 8, 8},
      {"clamped to the display", true, 2500, 1500, 1920, 1080},
  };
  for (const Case& c : cases) {
    // View 1 is reached directly below, not through View(), which would turn views back on and
    // spoil the case without them.
    room->views_enabled = c.views;
    RoomView& v = *room->views[1];
    v.visible = 1;
    v.xport = 0, v.yport = 0, v.wport = c.right, v.hport = c.bottom;
    RoomView& hidden = *room->views[4];
    hidden.visible = 0;
    // If invisible views counted, this port would push the 700 x 500 and 8 x 8 cases up to the
    // display's limit of 1920 x 1080.
    hidden.xport = hidden.yport = 0, hidden.wport = hidden.hport = 2000;
    // The chosen size is read back through the view area, which this call sets to the new window
    // size.
    Room_UpdateWindowSize();
    EXPECT_EQ(Graphics_GetViewArea().w, static_cast<float>(c.w)) << c.name;
    EXPECT_EQ(Graphics_GetViewArea().h, static_cast<float>(c.h)) << c.name;
  }
}

TEST_F(RoomDrawView, RoomWithoutViewsIsOnePassOverTheWholeRoom) {
  OpenDisplay(640, 480);
  std::vector<std::string> seen;
  // Records the drawing state from inside the draw event, as it is put back or replaced once the
  // frame is over. A single entry in the list also proves that the room was drawn in one pass.
  eventtest::Actions()[0] = [&seen](Instance*, Instance*) {
    const ViewArea a = Graphics_GetViewArea();
    const Port p = Graphics_GetPort();
    const DrawRegion r = Graphics_DrawRegion();
    seen.push_back("area " + std::to_string(int(a.w)) + "x" + std::to_string(int(a.h)) + " port " +
                   std::to_string(p.w) + "x" + std::to_string(p.h) + " region " + std::to_string(r.left) + "," +
                   std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) +
                   " view " + std::to_string(Run_Values().current_view));
  };
  Add(1, 10, 10, 0, 1);
  room->views[3]->visible = 1;  // ignored while views are off
  Room_Draw();
  // The area and region are the room's, 1000 x 800, while the port is the client's, 640 x 480: the
  // whole room is scaled into the window.
  EXPECT_EQ(seen, (std::vector<std::string>{"area 1000x800 port 640x480 region 0,0,1000,800 view 0"}));
}

TEST_F(RoomDrawView, EnteringARoomSizesTheWindowAndDrawsItThroughTheService) {
  OpenDisplay(640, 480);
  GraphicsService service(&host);
  Services_SetGraphics(&service);
  Room_InstallDrawing();
  // Leaves the room entered by SetUp. It is not persistent and is deleted here, so the fixture's
  // room pointer must not be used in the rest of this test.
  Run_EndRoom(false);
  host.device->calls.clear();
  Run_StartRoom(0, false);
  const std::vector<std::string>& calls = host.device->calls;
  const auto sized = std::find(calls.begin(), calls.end(), "SetViewport 0 0 1000 800");
  ASSERT_NE(sized, calls.end()) << "the window takes the size of a room without views";
  // The search starts at the resize, so a clear logged before it does not count: the window must
  // be sized first and the room drawn after.
  const auto drawn = std::find_if(sized, calls.end(), [](const std::string& c) { return c.rfind("Clear", 0) == 0; });
  EXPECT_NE(drawn, calls.end()) << "then the room is drawn: its colour clears the screen";
  EXPECT_EQ(Graphics_GetViewArea().w, 640.0f) << "the GUI layer's area last";
  // The service lives on this function's stack, so it has to be unregistered before the test
  // returns or later code would reach a dead object.
  Services_SetGraphics(nullptr);
}

}  // namespace

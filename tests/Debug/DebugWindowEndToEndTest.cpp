// The runner in debug mode on the offscreen driver with a "Debug.ini" of two
// watches and the globals window open: the debug window and the globals
// window are shown beside the game's, and what they show (SDL's offscreen
// driver saves each presented picture as a bitmap) is read back with Pillow
// and compared pixel for pixel with rows drawn by a python model from the
// built-in font image of the build's own generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Debug/DebugView.h"
#include "TestUtil.h"
#include "libcontainer/ContainerWriter.h"

namespace {

constexpr const char* kGame =
    "{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, \"window_height\": 48}, "
    "\"OBJT\": [{\"name\": \"objMain\", \"events\": {\"create\": [{\"sub\": 0, \"text\": \"frames = 0;\"}], "
    "\"step\": [{\"sub\": 0, \"text\": \"frames += 1; if (frames == 8) game_end();\"}]}}], "
    "\"ROOM\": [{\"name\": \"roomOnly\", \"width\": 64, \"height\": 48, \"speed\": 60, "
    "\"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], "
    "\"CODE\": null, \"VARI\": null, \"FUNC\": null}";

constexpr const char* kIni =
    "[DebugForm]\nFPSVisible=true\nWatch0=1 / 3\nWatch1=2.5\nNumWatches=2\n"
    "[GlobalsWindow]\nVisible=true\nleft=600\ntop=40\nright=1117\nbottom=246\n";

// argv: the folder of bitmaps, the generator's folder, then the geometry.
// Prints one line per check that fails, "ok" when none does.
constexpr const char* kCheck = R"(
import glob, os, re, sys
sys.path.insert(0, sys.argv[2])
import make_builtin_images as mbi
from PIL import Image
from io import BytesIO
top, eleft, ewidth, vleft, vwidth, item, scroll = (int(a) for a in sys.argv[3:10])
font = Image.open(BytesIO(mbi.font_image())).getchannel('A')
glyphs = {chr(c): (x, y, w, h) for c, x, y, w, h in mbi.rectangles()}
last = {}
for f in glob.glob(os.path.join(sys.argv[1], 'SDL_window*-*.bmp')):
    window, frame = (int(n) for n in re.findall(r'(\d+)-(\d+)\.bmp$', f)[0])
    if frame > last.get(window, (0, ''))[0]:
        last[window] = (frame, f)
shots = {}
for frame, f in last.values():
    im = Image.open(f).convert('RGB')
    shots[im.size] = im
bad = []
def blend(under, over, a):
    return tuple((u * (255 - a) + o * a + 127) // 255 for u, o in zip(under, over))
def row(shot, x, y, w, text, ink, paper, what):
    # The row as the model draws it: paper, then each glyph's coverage of ink
    # with its baseline 12 below the text's top (3 above the glyph's foot).
    want = Image.new('RGB', (w, item), paper)
    pen = 3
    for ch in text:
        gx, gy, gw, gh = glyphs[ch]
        if ch != ' ':
            for j in range(gh):
                for i in range(gw):
                    a = font.getpixel((gx + i, gy + j))
                    if a:
                        want.putpixel((pen + i, 1 + 12 - (gh - 3) + j), blend(paper, ink, a))
        pen += gw
    got = shot.crop((x, y, x + w, y + item))
    if list(got.getdata()) != list(want.getdata()):
        diff = sum(g != e for g, e in zip(got.getdata(), want.getdata()))
        bad.append('%s: %d pixels differ' % (what, diff))
white, black, blue = (255, 255, 255), (0, 0, 0), (51, 153, 255)
form = shots.get((580, 557))
globs = shots.get((517, 206))
if not form:
    bad.append('no debug window among %s' % sorted(shots))
else:
    # The first watch selected (white on the highlight), the second not.
    row(form, eleft, top, ewidth, '1 / 3', white, blue, 'expression 0')
    row(form, vleft, top, vwidth, '0.3333333333', white, blue, 'value 0')
    row(form, eleft, top + item, ewidth, '2.5', black, white, 'expression 1')
    row(form, vleft, top + item, vwidth, '2.50', black, white, 'value 1')
    row(form, eleft, top + 2 * item, ewidth, '', black, white, 'no third watch')
if not globs:
    bad.append('no globals window at its saved size among %s' % sorted(shots))
else:
    gl, gw, vl, vw = (int(a) for a in sys.argv[10:14])
    row(globs, gl, scroll, gw, 'mouse_x', black, white, 'globals name 0')
    row(globs, gl, scroll + 9 * item, gw, 'score', black, white, 'globals name 9')
    row(globs, vl, scroll + 9 * item, vw, '0', black, white, 'globals value 9')
    row(globs, vl, scroll + 11 * item, vw, '100', black, white, 'globals value 11 (health)')
print('\n'.join(bad) or 'ok')
)";

}  // namespace

TEST(DebugWindowEndToEnd, TheWindowsShowTheRestoredWatchesAndGlobals) {
  testutil::TempDir dir;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(kGame, ".", bytes, error)) << error;
  testutil::WriteFile(dir.File("watch.win"), std::string(bytes.begin(), bytes.end()));
  std::filesystem::create_directories(dir.File("game"));
  testutil::WriteFile(dir.File("game/Debug.ini"), kIni);
  int status = -1;
  const std::string out = testutil::RunCommand(
      "cd " + testutil::ShellQuote(dir.path()) +
          " && env SDL_VIDEODRIVER=offscreen SDL_VIDEO_OFFSCREEN_SAVE_FRAMES=1 ALSOFT_DRIVERS=null XDG_DATA_HOME=" +
          testutil::ShellQuote(dir.path()) + " timeout -k 5 120 " + testutil::ShellQuote(testutil::BuildDir() + "/runner") +
          " -debug -game watch.win 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
  // The globals window's rows and columns as the view lays them out (the
  // name column's last pixel is the line between the columns).
  DebugWindowRecord globals;
  globals.columns = 2;
  globals.window = {600, 40, 1117, 246};
  int32_t gl = 0, gw = 0, vl = 0, vw = 0;
  DebugView_ChildColumn(globals, kDebugGlobals, 0, &gl, &gw);
  DebugView_ChildColumn(globals, kDebugGlobals, 1, &vl, &vw);
  std::string args;
  for (int32_t n : {kDebugFormListTop + 1, kDebugFormExpressionsLeft + 1, kDebugFormExpressionsWidth - 2,
                    kDebugFormValuesLeft + 1, kDebugFormValuesWidth - 2, kDebugItemHeight,
                    DebugView_ChildRowsTop(kDebugGlobals), gl, gw - 1, vl, vw})
    args += " " + std::to_string(n);
  const std::string result =
      testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(kCheck) + " " +
                               testutil::ShellQuote(dir.path()) + " " +
                               testutil::ShellQuote(testutil::SourceDir() + "/tools/builtinimages") + args + " 2>&1",
                           &status);
  EXPECT_EQ(status, 0) << result;
  EXPECT_EQ(result, "ok\n") << out;
  // Closing at the game's end saved the window where it stood.
  const std::string ini = testutil::ReadFile(dir.File("game/Debug.ini"));
  EXPECT_NE(ini.find("left=600"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Watch1=2.5"), std::string::npos) << ini;
}

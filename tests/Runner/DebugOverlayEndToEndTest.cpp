// The runner in debug mode on the offscreen driver: the overlay's frame-rate
// line is drawn over the game's frames (read back from a screen capture with
// Pillow, its glyphs matched against the built-in font image drawn by the
// build's own generator), the frame-rate statistics reach the log at exit in
// their format, and the debug window's settings are written to "Debug.ini".
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "libcontainer/ContainerWriter.h"

namespace {

void WriteContainer(const std::string& path, const std::string& json) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error << "\n" << json;
  testutil::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string Game(int32_t speed, int32_t frames) {
  const std::string step = "frames += 1; if (frames == " + std::to_string(frames) +
                           ") { screen_save(\\\"shot.png\\\"); game_end(); }";
  return "{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 320, \"window_height\": 120}, "
         "\"OBJT\": [{\"name\": \"objMain\", \"events\": {\"create\": [{\"sub\": 0, \"text\": \"frames = 0;\"}], "
         "\"step\": [{\"sub\": 0, \"text\": \"" + step + "\"}]}}], "
         "\"ROOM\": [{\"name\": \"roomOnly\", \"width\": 320, \"height\": 120, \"speed\": " + std::to_string(speed) +
         ", \"colour\": 0, \"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], "
         "\"CODE\": null, \"VARI\": null, \"FUNC\": null}";
}

std::string RunDebug(const testutil::TempDir& dir, const std::string& game, int* status) {
  return testutil::RunCommand("env SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null XDG_DATA_HOME=" +
                                  testutil::ShellQuote(dir.path()) + " timeout -k 5 60 " +
                                  testutil::ShellQuote(testutil::BuildDir() + "/runner") + " -debug -game " +
                                  testutil::ShellQuote(game) + " 2>&1",
                              status);
}

// Reads the overlay's top line back: from the pen at x = 0, each glyph of the
// expected alphabet is matched against the capture and the best one taken; a
// tab sends the pen to x = 64. Prints the text read.
constexpr const char* kReadLine = R"(
import sys
sys.path.insert(0, sys.argv[2])
import make_builtin_images as mbi
from PIL import Image
from io import BytesIO
font = Image.open(BytesIO(mbi.font_image())).getchannel('A')
glyphs = {chr(c): (x, y, w, h) for c, x, y, w, h in mbi.rectangles()}
shot = Image.open(sys.argv[1]).convert('RGB')
def white(x, y):
    return min(shot.getpixel((x, y))) > 150
def score(ch, pen):
    gx, gy, w, h = glyphs[ch]
    if pen + w > shot.width:
        return 0.0
    ink = [0, 0]
    blank = [0, 0]
    for j in range(h):
        for i in range(w):
            a = font.getpixel((gx + i, gy + j))
            if a > 200:
                ink[0] += white(pen + i, j)
                ink[1] += 1
            elif a < 40:
                blank[0] += not white(pen + i, j)
                blank[1] += 1
    return min(ink[0] / max(ink[1], 1), blank[0] / max(blank[1], 1))
text, pen = '', 0
for part in range(2):
    while True:
        best = max('0123456789fps()', key=lambda c: score(c, pen))
        if score(best, pen) < 0.9:
            break
        text += best
        pen += glyphs[best][2]
        if text.endswith('fps'):
            break
    if part == 0:
        pen = 64
print(text)
)";

}  // namespace

TEST(DebugOverlay, FrameRateLineIsDrawnOverTheCapturedFrame) {
  testutil::TempDir dir;
  WriteContainer(dir.File("overlay.win"), Game(60, 4));
  int status = -1;
  const std::string out = RunDebug(dir, dir.File("overlay.win"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Create Debug Form\n"), std::string::npos) << out;
  const std::string shot = dir.File("game/shot.png");
  ASSERT_FALSE(testutil::ReadFile(shot).empty()) << out;
  const std::string line =
      testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(kReadLine) + " " + testutil::ShellQuote(shot) +
                               " " + testutil::ShellQuote(testutil::SourceDir() + "/tools/builtinimages") + " 2>&1",
                           &status);
  ASSERT_EQ(status, 0) << line;
  // "%dfps\t\t(%d)(%d)": the rate, then the texture swaps and vertex batches at x = 64.
  EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]+fps\\([0-9]+\\)\\([0-9]+\\)\n"))) << line;

  // Fewer than 102 frames: the statistics keep their start values.
  EXPECT_NE(out.find("---------------------------------------------------------------\n"
                     "minFPS, maxFPS, avgFPS\n"
                     "2147483647, -2147483648, 30\n"
                     "---------------------------------------------------------------\n"),
            std::string::npos)
      << out;
  // The debug window saved its settings: the frame-rate line was on.
  const std::string ini = testutil::ReadFile(dir.File("game/Debug.ini"));
  EXPECT_NE(ini.find("FPSVisible=true"), std::string::npos) << ini;
}

TEST(DebugOverlay, StatisticsCountFramesFromTheHundredAndSecond) {
  testutil::TempDir dir;
  WriteContainer(dir.File("stats.win"), Game(5000, 110));
  int status = -1;
  const std::string out = RunDebug(dir, dir.File("stats.win"), &status);
  ASSERT_EQ(status, 0) << out;
  std::smatch m;
  const std::regex stats("minFPS, maxFPS, avgFPS\n(-?[0-9]+), (-?[0-9]+), (-?[0-9]+)\n-{63}\n");
  ASSERT_TRUE(std::regex_search(out, m, stats)) << out;
  const long min = std::stol(m[1]), max = std::stol(m[2]), avg = std::stol(m[3]);
  EXPECT_GT(min, 0) << out;
  EXPECT_LE(min, max) << out;
  EXPECT_NE(max, -2147483648L) << out;
  EXPECT_GT(avg, 0) << out;
}

// What the frame-budget benchmarks share: an offscreen GL device, the search
// for the largest count whose frame fits 16.7 ms, and a LÖVE program run in a
// folder of its own for the same work in the same run.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Window.h"
#include "Host/SDL/SDLHost.h"

namespace framebench {

constexpr int32_t kW = 800, kH = 600;
constexpr double kFrameBudget = 1.0 / 60;

// LÖVE's window matches ours, with no sound and no vsync.
inline const char* kLoveConf = R"LUA(
function love.conf(t)
  t.modules.audio = false
  t.modules.sound = false
  t.window.width = 800
  t.window.height = 600
  t.window.vsync = 0
end
)LUA";

// Opens the 800 x 600 device on SDL's offscreen driver with Mesa's software
// renderer; false when no GL 3.3 core context is to be had.
inline bool OpenOffscreen(std::unique_ptr<IDisplayHost>* host) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  *host = SDLHost_Create(kW, kH, 0, "bench");
  if (!*host) return false;
  Display_SetHost(host->get());
  Window_SetLogicalSize(kW, kH);
  if (!GR_D3D_Init(kW, kH, 0)) return false;
  Graphics_SetScreenSize(kW, kH);
  return true;
}

// The largest count whose frame fits the budget: doubling, then halving the step.
template <typename Measure>
int64_t Search(Measure seconds) {
  int64_t low = 0, high = 1000;
  while (seconds(high) <= kFrameBudget && high < 10000000) {
    low = high;
    high *= 2;
  }
  while (high - low > std::max<int64_t>(low / 50, 50)) {
    const int64_t mid = (low + high) / 2;
    if (seconds(mid) <= kFrameBudget) low = mid; else high = mid;
  }
  return low;
}

// Runs `love .` offscreen in a fresh folder holding main.lua, conf.lua and the
// extra files (name, bytes), handing each line it prints to `line`; returns
// everything it printed. The folder is removed afterwards.
inline std::string RunLove(const std::string& tag, const char* main_lua,
                           const std::vector<std::pair<std::string, std::string>>& files,
                           const std::function<void(const char*)>& line) {
  std::string folder_text = "/tmp/" + tag + "-XXXXXX";
  std::vector<char> folder(folder_text.begin(), folder_text.end());
  folder.push_back(0);
  if (!mkdtemp(folder.data())) return "no temporary folder";
  const std::string dir = folder.data();
  std::vector<std::string> names = {"main.lua", "conf.lua"};
  std::ofstream(dir + "/main.lua") << main_lua;
  std::ofstream(dir + "/conf.lua") << kLoveConf;
  for (const auto& [name, bytes] : files) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    names.push_back(name);
  }
  std::string output;
  const std::string command = "cd " + dir + " && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 timeout 300 love . 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char text[512];
    while (fgets(text, sizeof text, pipe)) {
      output += text;
      line(text);
    }
    pclose(pipe);
  }
  for (const std::string& name : names) std::remove((dir + "/" + name).c_str());
  rmdir(dir.c_str());
  return output;
}

// The load average, printed beside a comparison made on a shared machine.
inline std::string LoadAverage() {
  std::string load = "?";
  std::getline(std::ifstream("/proc/loadavg"), load);
  return load;
}

}  // namespace framebench

#include "Sound/Sound_Mci.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Numbers in replies are read as 32-bit, whatever the platform's long is.
int32_t Number(const std::string& reply) {
  long long v = std::strtoll(reply.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

std::string MCI_Command(const std::string& command) {
  std::string c = Lower(command);
  // Collapse runs of blanks so "status  cdaudio mode" reads like the one-blank form.
  std::string words;
  bool blank = true;
  for (char ch : c) {
    bool is_blank = ch == ' ' || ch == '\t';
    if (is_blank && blank) continue;
    words += is_blank ? ' ' : ch;
    blank = is_blank;
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  if (words.rfind("status cdaudio media present", 0) == 0) return "false";
  if (words.rfind("status cdaudio mode", 0) == 0) return "stopped";
  if (words.rfind("status cdaudio number of tracks", 0) == 0) return "0";
  return "";
}

void CD_Init() {
  MCI_Command("close cdaudio");
  MCI_Command("open cdaudio");
}
bool CD_Present() {
  MCI_Command("open cdaudio");
  return MCI_Command("status cdaudio media present") == "true";
}
int32_t CD_Number() { return CD_Present() ? Number(MCI_Command("status cdaudio number of tracks")) : 0; }
bool CD_Playing() { return CD_Present() && MCI_Command("status cdaudio mode") == "playing"; }
bool CD_Paused() {
  if (!CD_Present()) return false;
  std::string mode = MCI_Command("status cdaudio mode");
  return mode == "paused" || mode == "stopped";
}
int32_t CD_Track() {
  MCI_Command("set cdaudio time format tmsf wait");
  if (!CD_Present()) return 0;
  return Number(MCI_Command("status cdaudio position").substr(0, 2));
}
int32_t CD_Length() {
  MCI_Command("set cdaudio time format ms wait");
  int32_t n = CD_Present() ? Number(MCI_Command("status cdaudio length wait")) : 0;
  MCI_Command("set cdaudio time format tmsf wait");
  return n;
}
int32_t CD_TrackLength(int32_t track) {
  MCI_Command("open cdaudio");
  if (track <= 0 || track > CD_Number()) return 0;
  MCI_Command("set cdaudio time format milliseconds wait");
  int32_t n = CD_Present() ? Number(MCI_Command("status cdaudio length track " + std::to_string(track))) : 0;
  MCI_Command("set cdaudio time format tmsf wait");
  return n;
}
int32_t CD_Position() {
  MCI_Command("set cdaudio time format milliseconds wait");
  int32_t n = CD_Present() ? Number(MCI_Command("status cdaudio position")) : 0;
  MCI_Command("set cdaudio time format tmsf wait");
  return n;
}
int32_t CD_TrackPosition() {
  MCI_Command("set cdaudio time format tmsf wait");
  if (!CD_Present()) return 0;
  std::string p = MCI_Command("status cdaudio position");
  if (p.size() < 8) return 0;
  return (Number(p.substr(3, 2)) * 60 + Number(p.substr(6, 2))) * 1000;
}
void CD_Play(int32_t first, int32_t last) {
  if (!CD_Present()) return;
  MCI_Command("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first < 1) first = 1;
  if (last < CD_Number()) {
    MCI_Command("play cdaudio from " + std::to_string(first) + " to " + std::to_string(last + 1));
  } else {
    MCI_Command("play cdaudio from " + std::to_string(first));
  }
}
void CD_Stop() {
  if (CD_Present()) MCI_Command("stop cdaudio");
}
void CD_Pause() {
  if (CD_Present()) MCI_Command("pause cdaudio");
}
void CD_Resume() {
  if (CD_Present()) MCI_Command("play cdaudio");
}
void CD_SetPosition(int32_t ms) {
  if (!CD_Present()) return;
  MCI_Command("set cdaudio time format milliseconds wait");
  MCI_Command((CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + std::to_string(ms));
  MCI_Command("set cdaudio time format tmsf");
}
void CD_SetTrackPosition(int32_t ms) {
  if (!CD_Present() || CD_Track() <= 0) return;
  std::string text = std::to_string(CD_Track()) + ":" + std::to_string(ms / 60000) + ":" +
                     std::to_string((ms % 60000) / 1000);
  MCI_Command("set cdaudio time format tmsf wait");
  MCI_Command((CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + text);
  MCI_Command("set cdaudio time format tmsf");
}
void CD_OpenDoor() {
  MCI_Command("open cdaudio");
  MCI_Command("set cdaudio door open");
}
void CD_CloseDoor() {
  MCI_Command("open cdaudio");
  MCI_Command("set cdaudio door closed");
}

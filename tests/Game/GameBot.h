// A bot that plays the game through the input layer only: before each frame it
// reads the world (instances, positions, warnings, plates) and chooses the keys,
// the pointer and the left button, which it feeds in as the window would; the
// runner's recorder writes them as a playback file. It never writes a game
// variable.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameWorld.h"

namespace gamebot {

enum class Mode { Story, TimeAttack, Endless };

// "story", "timeattack" or "endless"; false for any other name.
bool ParseMode(const std::string& name, Mode* mode);
const char* ModeName(Mode mode);

// A box in room pixels.
struct Box {
  double l, t, r, b;
};

class Bot {
 public:
  explicit Bot(Mode mode) : mode_(mode) {}
  // Chooses this frame's input and hands it to the input layer; call before
  // the frame runs. With TINDRAL_BOT_TRACE set, each lost life is printed on
  // stderr with the enemies near the player.
  void Act();
  // From now on it only leaves: Escape every half second goes back to the
  // title and, there, ends the game.
  void Leave() { leaving_ = true; }

 private:
  void Title();
  void Pages();
  void Card();
  void Play();
  void Hold(int32_t key, bool down);
  void Button(bool down);
  void PointAtRoom(double x, double y);
  void Tap(int32_t key);
  void Trace();
  // How badly enemies touch a player following the path (xs, ys) over the
  // next frames; *first is the first frame of touch.
  double Touches(const double* xs, const double* ys, double pad, int32_t* first);
  // Marks the frames in which a wyrm's body, dragged after its head, touches
  // the player's box `body` (which stands at (x0, y0)) moved along the path.
  void ChainTouches(Instance* head, const double* xs, const double* ys, const Box& body, double x0, double y0,
                    double pad, bool* touched);
  void Dodge(Instance* player);

  Mode mode_;
  int64_t frame_ = 0;
  int32_t room_ = -1;
  int64_t room_frames_ = 0;
  int32_t downs_sent_ = 0;
  bool confirmed_ = false;
  bool leaving_ = false;
  std::set<int32_t> held_keys_;
  std::set<int32_t> tapped_;  // pressed this frame, let go on the next
  bool button_ = false;
  int32_t dodges_ = 0;
  double last_life_ = 1e9;
  struct {
    double l = 0, t = 0, r = 0, b = 0;
  } body_;  // the player's box around its position, as it stands
  bool has_body_ = false;
};

// What a bot run saw, frame by frame.
struct RunReport {
  int64_t frames = 0;
  bool ended = false;  // the game ended itself
  std::vector<int32_t> rooms;  // in the order first entered
  std::vector<int64_t> room_frames;  // the frame each was first entered on
  double score = 0;
  int64_t plates_seen = 0;  // plates that circled the player
  int64_t errors = 0;  // run-time error messages in the log
  double median_ms = 0, worst_ms = 0;
  std::string log;
};

// Plays `frames` frames from the start in a world of its own, recording the
// input to `record_file`, from a save area holding `settings` as its settings
// file (none when empty), then leaves the game (at most 600 frames more); it
// starts leaving early once one of `stop_rooms` is entered.
RunReport PlayRecorded(Mode mode, int64_t frames, const std::string& record_file, const std::string& settings,
                       const std::vector<int32_t>& stop_rooms = {});

// Plays a record file again from the start through the window's input
// handlers, as the bot fed them, while the runner records to `record_out`:
// the two files must match byte for byte. Stops at the record's end or when the
// game ends.
RunReport ReplayRecorded(const std::string& record_in, const std::string& record_out, const std::string& settings);

// Plays a record file back in process, as `tindral -noaudio -playback FILE`
// does, until the game ends (or a little past the record's end). With
// TINDRAL_BOT_STATES=FILE this and PlayRecorded write each frame's room,
// player position, score and lives to FILE, for finding where two runs part.
RunReport PlayBackInProcess(const std::string& record, const std::string& settings);

// The run-time errors the log reports.
int64_t CountErrors(const std::string& log);
// The log with the exit's frame-rate figures (real time, different every run)
// replaced by a fixed line, so that two runs' logs can be compared.
std::string WithoutFrameRates(const std::string& log);

}  // namespace gamebot

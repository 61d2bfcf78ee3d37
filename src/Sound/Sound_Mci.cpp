/*
 * Plays music by turning short text commands into OpenAL calls, and answers CD commands through a
 * replaceable drive callback. MCI_SendString splits a command into words and routes it: MciOpen
 * decodes a whole MP3 into a buffer and source stored under a lower-cased alias, MciMediaCommand
 * acts on such an entry, and cdaudio commands go to the drive. The music player sits on top and
 * writes commands for one current track, whose alias comes from alias_number, with 0 meaning no
 * track. The entries own OpenAL objects, so opening needs the device up and MCI_Reset has to run
 * before it closes.
 */
#include "Sound/Sound_Mci.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "Base/Paths.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Mp3.h"
#include "Sound/SoundState.h"

namespace {

// Error codes with the interface's own numbers.
constexpr int32_t kMciErrUnrecognizedCommand = 261;
constexpr int32_t kMciErrInvalidDeviceName = 263;
constexpr int32_t kMciErrFileNotFound = 275;
constexpr int32_t kMciErrOutOfRange = 282;
constexpr int32_t kMciErrDuplicateAlias = 289;
constexpr int32_t kMciErrCannotLoadDriver = 266;
constexpr int32_t kMciErrInvalidFile = 296;

// Bounds on what one music file may ask for: its own bytes and its PCM.
constexpr size_t kMciMaxFileBytes = size_t{64} << 20;
// 536,870,912 as a byte count, which is below INT32_MAX, so PCM within this bound fits the int32_t
// size given to BufferData.
constexpr size_t kMciMaxPcmBytes = size_t{512} << 20;

SoundState::Mci& MciSt() { return Sound_State().mci; }

std::string MciLower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which
  // non-ASCII bytes give where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Blank-separated words; a double-quoted word may hold blanks (the quotes go).
std::vector<std::string> MciWords(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::string w;
    if (text[i] == '"') {
      size_t end = text.find('"', i + 1);
      // Without a closing quote the word runs to the end of the text; i then lands past the end
      // and the outer loop stops.
      if (end == std::string::npos) end = text.size();
      w = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') w += text[i++];
    }
    words.push_back(w);
  }
  return words;
}

// Numbers in replies are read as 32-bit, whatever the platform's long is.
int32_t MciNumber(const std::string& reply) {
  // strtoll stops at the first character that is no digit and gives 0 when there is none, so an
  // empty reply counts as 0. Text too large for 64 bits saturates and is then clamped below.
  long long v = std::strtoll(reply.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool MciReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // An empty file is refused along with an oversized one, and so is a failed tellg, which gives
  // -1.
  if (size <= 0 || static_cast<uint64_t>(size) > kMciMaxFileBytes) return false;
  in.seekg(0, std::ios::beg);
  bytes->resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

// Frees the OpenAL objects but leaves the map entry to the caller. The order matters: OpenAL
// refuses to delete a buffer that is still attached to a source, so the source is stopped and
// detached first.
void MciRelease(MciMedia& m) {
  IAudioDevice& al = AudioDevice();
  al.SourceStop(m.source);
  al.Sourcei(m.source, al::kBuffer, 0);
  al.DeleteSources(1, &m.source);
  al.DeleteBuffers(1, &m.buffer);
}

int32_t MciOpen(const std::vector<std::string>& w) {
  // open <file> type mpegvideo alias <name>
  if (w.size() != 6 || MciLower(w[2]) != "type" || MciLower(w[3]) != "mpegvideo" || MciLower(w[4]) != "alias")
    return kMciErrUnrecognizedCommand;
  std::string alias = MciLower(w[5]);
  // Tested before any file work, since overwriting an entry would lose the handles of its source
  // and buffer.
  if (MciSt().media.count(alias)) return kMciErrDuplicateAlias;
  // Music plays only where OpenAL is up: never with "-noaudio".
  if (Sound_NoAudio() || !Sound_Initialised()) return kMciErrCannotLoadDriver;
  // Taken from the original word, because only keywords and aliases may be lower-cased; a path can
  // be case-sensitive.
  std::string path = w[1];
  for (char& c : path)
    if (c == '\\') c = '/';
  std::vector<uint8_t> bytes;
  if (!MciReadFile(path, &bytes)) return kMciErrFileNotFound;
  Mp3Pcm pcm;
  if (!Mp3_Decode(bytes.data(), bytes.size(), &pcm, kMciMaxPcmBytes)) return kMciErrInvalidFile;
  IAudioDevice& al = AudioDevice();
  MciMedia m;
  al.GenBuffers(1, &m.buffer);
  al.BufferData(m.buffer, pcm.channels == 2 ? al::kFormatStereo16 : al::kFormatMono16, pcm.samples.data(),
                static_cast<int32_t>(pcm.samples.size() * sizeof(int16_t)), pcm.rate);
  al.GenSources(1, &m.source);
  // Makes the position relative to the listener, so a mono track at the default origin is not
  // panned or attenuated when the listener moves.
  al.Sourcei(m.source, al::kSourceRelative, 1);
  al.Sourcei(m.source, al::kBuffer, static_cast<int32_t>(m.buffer));
  // OpenAL holds an error until it is read, so this one check covers the calls from GenBuffers
  // onwards. The entry joins the map only after it passes.
  if (al.GetError() != al::kNoError) {
    MciRelease(m);
    return kMciErrCannotLoadDriver;
  }
  MciSt().media[alias] = m;
  return 0;
}

int32_t MciMediaCommand(const std::vector<std::string>& w, MciMedia& m, const std::string& alias,
                        std::string* reply) {
  IAudioDevice& al = AudioDevice();
  std::string verb = MciLower(w[0]);
  std::string rest;
  // Joins the words after the alias with single blanks: "setaudio MediaFile2 volume to 500" gives
  // "volume to 500", and a bare "play MediaFile2" gives an empty rest.
  for (size_t i = 2; i < w.size(); ++i) rest += (i > 2 ? " " : "") + MciLower(w[i]);
  if (verb == "play" && (rest.empty() || rest == "repeat")) {
    // Written on both kinds of play, because the source keeps its looping flag from the play
    // before.
    al.Sourcei(m.source, al::kLooping, rest.empty() ? 0 : 1);
    al.SourcePlay(m.source);
  } else if (verb == "status" && rest == "mode") {
    int32_t state = al.GetSourcei(m.source, al::kSourceState);
    *reply = state == al::kPlaying ? "playing" : state == al::kPaused ? "paused" : "stopped";
  } else if (verb == "set" && (rest == "time format milliseconds" || rest == "seek exactly on")) {
  } else if (verb == "setaudio" && w.size() == 5 && rest.rfind("volume to ", 0) == 0) {
    int32_t v = MciNumber(w[4]);
    // The range is in thousandths: 500 becomes gain 0.5. A value outside it returns before the
    // source is touched, so the old volume stays.
    if (v < 0 || v > 1000) return kMciErrOutOfRange;
    al.Sourcef(m.source, al::kGain, static_cast<float>(v) / 1000.0f);
  } else if (verb == "seek" && rest == "to start") {
    // Stopping is enough to rewind, since OpenAL starts a stopped source from its beginning on the
    // next play.
    al.SourceStop(m.source);
  } else if (verb == "stop" && rest.empty()) {
    al.SourceStop(m.source);
  } else if (verb == "pause" && rest.empty()) {
    if (al.GetSourcei(m.source, al::kSourceState) == al::kPlaying) al.SourcePause(m.source);
  } else if (verb == "resume" && rest.empty()) {
    // The state test keeps "resume" from restarting a stopped track, which SourcePlay would do.
    if (al.GetSourcei(m.source, al::kSourceState) == al::kPaused) al.SourcePlay(m.source);
  } else if (verb == "close" && rest.empty()) {
    MciRelease(m);
    // Erasing ends the life of m, so nothing may use it afterwards. The alias has to be a string
    // outside the map, as MCI_SendString's local copy is.
    MciSt().media.erase(alias);
  } else {
    return kMciErrUnrecognizedCommand;
  }
  return 0;
}

// A drive without a disc: the queries' answers; everything else is accepted.
std::string MciCdReply(const std::string& words) {
  // Matching the start only lets trailing words such as "wait" through.
  if (words.rfind("status cdaudio media present", 0) == 0) return "false";
  if (words.rfind("status cdaudio mode", 0) == 0) return "stopped";
  if (words.rfind("status cdaudio number of tracks", 0) == 0) return "0";
  return "";
}

std::string MciCd(const std::string& command) {
  std::string reply;
  MCI_SendString(command, &reply);
  return reply;
}

// Sends a command and logs a failure without passing it on. error_line is a printf format that
// must match the call: two %s (path, then error text) when a path is given, otherwise one.
void MciMusic(const std::string& command, const char* error_line, const char* path = nullptr) {
  int32_t e = MCI_SendString(command, nullptr);
  if (e == 0) return;
  std::string text = MCI_ErrorString(e);
  if (path) {
    RunnerConsole().Output(error_line, path, text.c_str());
  } else {
    RunnerConsole().Output(error_line, text.c_str());
  }
}

std::string MciAlias() { return "MediaFile" + std::to_string(MciSt().alias_number); }

// A failed query leaves the reply empty, so callers see a mode that is neither playing nor paused.
std::string MciMode() {
  std::string reply;
  int32_t e = MCI_SendString("status " + MciAlias() + " mode", &reply);
  if (e != 0) RunnerConsole().Output("error getting mp3 status - %s\n", MCI_ErrorString(e).c_str());
  return MciLower(reply);
}

}  // namespace

// Returns 0 or an error code. The reply is cleared before parsing, so a failed command never
// leaves an older answer in it.
int32_t MCI_SendString(const std::string& command, std::string* reply) {
  if (MciSt().log) MciSt().log->push_back(command);
  std::string scratch;
  if (!reply) reply = &scratch;
  reply->clear();
  std::vector<std::string> w = MciWords(command);
  if (w.empty()) return kMciErrUnrecognizedCommand;
  std::string verb = MciLower(w[0]);
  if (verb == "open" && w.size() >= 2 && MciLower(w[1]) != "cdaudio") return MciOpen(w);
  if (w.size() >= 2 && MciLower(w[1]) == "cdaudio") {
    std::string words;
    for (const std::string& x : w) words += (words.empty() ? "" : " ") + MciLower(x);
    *reply = MciSt().cd_drive ? MciSt().cd_drive(words) : MciCdReply(words);
    // CD commands report success whatever the drive answers, so the CD functions judge by the
    // reply text alone.
    return 0;
  }
  if (w.size() >= 2) {
    std::string alias = MciLower(w[1]);
    auto it = MciSt().media.find(alias);
    if (it != MciSt().media.end()) return MciMediaCommand(w, it->second, alias, reply);
    // Separates a known verb on an alias that is not open (263) from a command that is not
    // understood at all (261).
    if (verb == "play" || verb == "status" || verb == "set" || verb == "setaudio" || verb == "seek" ||
        verb == "stop" || verb == "pause" || verb == "resume" || verb == "close")
      return kMciErrInvalidDeviceName;
  }
  return kMciErrUnrecognizedCommand;
}

std::string MCI_ErrorString(int32_t code) {
  switch (code) {
    case 0:
      return "The specified command was carried out.";
    case kMciErrUnrecognizedCommand:
      return "The specified command is not recognized.";
    case kMciErrInvalidDeviceName:
      return "The specified device is not open or is not recognized by MCI.";
    case kMciErrCannotLoadDriver:
      return "There is no sound device to play on.";
    case kMciErrFileNotFound:
      return "Cannot find the specified file. Make sure the path and filename are correct.";
    case kMciErrOutOfRange:
      return "The specified parameter is out of range for the specified command.";
    case kMciErrDuplicateAlias:
      return "The specified alias is already being used in this application. Use a unique alias.";
    case kMciErrInvalidFile:
      return "The specified file cannot be played on the specified MCI device. The file may be corrupt or not "
             "in the correct format.";
    default:
      return "Unknown error.";
  }
}

std::string MCI_Command(const std::string& command) {
  std::string reply;
  MCI_SendString(command, &reply);
  return reply;
}

// The vector is borrowed and gets each command before it is parsed, so it must outlive its use
// here; null turns logging off.
void MCI_SetCommandLog(std::vector<std::string>* log) { MciSt().log = log; }

// The callback receives the whole command lower-cased with single blanks between words; null
// brings back the answers of a drive without a disc.
void MCI_SetCdDrive(std::string (*reply)(const std::string& words)) { MciSt().cd_drive = reply; }

void MCI_Reset() {
  MciSt().cd_drive = nullptr;
  // With the device down no OpenAL call may be made, so the entries are then only dropped.
  if (Sound_Initialised())
    for (auto& entry : MciSt().media) MciRelease(entry.second);
  MciSt().media.clear();
  MciSt().alias_number = 0;
}

int32_t MCI_AliasNumber() { return MciSt().alias_number; }

// ---- The music player -----------------------------------------------------------------

void MCI_PlayMP3(const std::string& file, bool loop, float volume) {
  std::string path = !file.empty() && (file[0] == '\\' || file[0] == '/') ? file : GetProgramDirectory() + file;
  // A file that finished on its own is still open; it is closed here so that
  // finished tracks do not pile up (each holds its samples and a source).
  if (MciSt().alias_number > 0) MCI_SendString("close " + MciAlias(), nullptr);
  // Counts up from the previous track, so the first play after a stop or reset uses MediaFile1 and
  // the next MediaFile2. The number stays raised even if the open fails.
  ++MciSt().alias_number;
  std::string alias = MciAlias();
  const char* p = path.c_str();
  MciMusic("open \"" + path + "\" type mpegvideo alias " + alias, "error opening mp3 file %s - %s\n", p);
  MciMusic("set " + alias + " time format milliseconds", "error opening set file time format for %s - %s\n", p);
  MciMusic("set " + alias + " seek exactly on", "error opening set file seek exactly for %s - %s\n", p);
  MciMusic("play " + alias + (loop ? " repeat" : ""), "error playing file for %s - %s\n", p);
  MCI_SetMP3Volume(volume);
}

void MCI_StopMP3() {
  // The zero test comes first so that no status query goes out for a track that was never opened.
  // A track that ended by itself also returns here and stays open until the next play or reset.
  if (MciSt().alias_number == 0 || !MCI_MP3IsPlayingOrPaused()) return;
  std::string alias = MciAlias();
  MciMusic("seek " + alias + " to start", "error stopping mp3 file seeking - %s\n");
  MciMusic("stop " + alias, "error stopping mp3 - %s\n");
  MciMusic("close " + alias, "error closing mp3 - %s\n");
  MciSt().alias_number = 0;
}

void MCI_SetMP3Volume(float volume) {
  if (MciSt().alias_number == 0) return;
  // Truncated; out of range or NaN gives INT32_MIN, as the platform's conversion did.
  float scaled = volume * 1000.0f;
  // 0.5 gives 500. 1.5 gives 1500, which the command refuses as out of range. The float bounds
  // keep the cast defined, and NaN fails both comparisons, so it takes INT32_MIN and is refused
  // too.
  int32_t v = scaled > -2147483648.0f && scaled < 2147483648.0f ? static_cast<int32_t>(scaled) : INT32_MIN;
  int32_t e = MCI_SendString("setaudio " + MciAlias() + " volume to " + std::to_string(v), nullptr);
  if (e != 0)
    RunnerConsole().Output("error setting mp3 volume to %g(%d) - %s\n", volume, v, MCI_ErrorString(e).c_str());
}

bool MCI_MP3IsPlaying() { return MciMode() == "playing"; }
bool MCI_MP3IsPlayingOrPaused() {
  std::string mode = MciMode();
  return mode == "playing" || mode == "paused";
}
void MCI_PauseMP3() { MciMusic("pause " + MciAlias(), "error pausing mp3 file - %s\n"); }
void MCI_ResumeMP3() { MciMusic("resume " + MciAlias(), "error resuming mp3 file - %s\n"); }

// ---- The CD player ----------------------------------------------------------------------

void CD_Init() {
  MciCd("close cdaudio");
  MciCd("open cdaudio");
}
bool CD_Present() {
  MciCd("open cdaudio");
  return MciCd("status cdaudio media present") == "true";
}
int32_t CD_Number() { return CD_Present() ? MciNumber(MciCd("status cdaudio number of tracks")) : 0; }
bool CD_Playing() { return CD_Present() && MciCd("status cdaudio mode") == "playing"; }
// A stopped disc counts as paused here.
bool CD_Paused() {
  if (!CD_Present()) return false;
  std::string mode = MciCd("status cdaudio mode");
  return mode == "paused" || mode == "stopped";
}
int32_t CD_Track() {
  MciCd("open cdaudio");
  MciCd("set cdaudio time format tmsf wait");
  if (!CD_Present()) return 0;
  // The position reads track:minute:second:frame, so "03:01:25:10" gives track 3. An empty reply
  // gives 0.
  return MciNumber(MciCd("status cdaudio position").substr(0, 2));
}
namespace {

// A figure the drive gives in milliseconds (0 without a disc); the time
// format goes back to tracks after it.
int32_t MciMilliseconds(const char* format, const std::string& status) {
  // The unit has to be set before the status query, because the drive answers in whichever format
  // is current.
  MciCd(format);
  int32_t n = CD_Present() ? MciNumber(MciCd(status)) : 0;
  MciCd("set cdaudio time format tmsf wait");
  return n;
}

}  // namespace

int32_t CD_Length() {
  MciCd("open cdaudio");
  return MciMilliseconds("set cdaudio time format ms wait", "status cdaudio length wait");
}
int32_t CD_TrackLength(int32_t track) {
  MciCd("open cdaudio");
  // Without a disc CD_Number is 0, so any track number is refused here.
  if (track <= 0 || track > CD_Number()) return 0;
  return MciMilliseconds("set cdaudio time format milliseconds wait",
                         "status cdaudio length track " + std::to_string(track));
}
int32_t CD_Position() {
  MciCd("open cdaudio");
  return MciMilliseconds("set cdaudio time format milliseconds wait", "status cdaudio position");
}
int32_t CD_TrackPosition() {
  MciCd("open cdaudio");
  MciCd("set cdaudio time format tmsf wait");
  if (!CD_Present()) return 0;
  std::string p = MciCd("status cdaudio position");
  // Guards the substr calls below, which throw if they start past the end. "03:01:25:10" gives (1
  // * 60 + 25) * 1000 = 85000 ms; the frames are dropped.
  if (p.size() < 8) return 0;
  return (MciNumber(p.substr(3, 2)) * 60 + MciNumber(p.substr(6, 2))) * 1000;
}
void CD_Play(int32_t first, int32_t last) {
  if (!CD_Present()) return;
  MciCd("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first < 1) first = 1;
  if (last < CD_Number()) {
    // The end position is where playing stops, so the start of the following track is named:
    // tracks 2 to 4 of 10 become "from 2 to 5". The disc's last track has no follower, hence the
    // open-ended form below.
    MciCd("play cdaudio from " + std::to_string(first) + " to " + std::to_string(last + 1));
  } else {
    MciCd("play cdaudio from " + std::to_string(first));
  }
}
void CD_Stop() {
  if (CD_Present()) MciCd("stop cdaudio");
}
void CD_Pause() {
  if (CD_Present()) MciCd("pause cdaudio");
}
void CD_Resume() {
  if (CD_Present()) MciCd("play cdaudio");
}
void CD_SetPosition(int32_t ms) {
  if (!CD_Present()) return;
  MciCd("set cdaudio time format milliseconds wait");
  // A playing disc goes on from the new place, while one that is not playing only moves there.
  MciCd((CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + std::to_string(ms));
  MciCd("set cdaudio time format tmsf");
}
void CD_SetTrackPosition(int32_t ms) {
  if (!CD_Present()) return;
  int32_t track = CD_Track();
  if (track <= 0) return;
  // Track 3 at 83500 ms becomes "3:1:23"; the remaining half second is dropped.
  std::string text = std::to_string(track) + ":" + std::to_string(ms / 60000) + ":" +
                     std::to_string((ms % 60000) / 1000);
  MciCd("set cdaudio time format tmsf wait");
  MciCd((CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + text);
  MciCd("set cdaudio time format tmsf");
}
void CD_OpenDoor() {
  MciCd("open cdaudio");
  MciCd("set cdaudio door open");
}
void CD_CloseDoor() {
  MciCd("open cdaudio");
  MciCd("set cdaudio door closed");
}

/*
 * Saves the frame input state as fixed-size binary frames and loads such frames back in place of
 * live input. IORecord_Open picks playback, recording or neither, and IO_Update then calls
 * IORecord_ReadFrame or IORecord_WriteFrame once per frame. Encoding and decoding must list the
 * same fields in the same order and widths, because nothing in the data marks where a field
 * begins. A decoded frame is checked as a whole before it replaces the frame state.
 */
#include "IO/IORecord.h"

#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "IO/IO.h"
#include "Base/Flags.h"
#include "IO/IOState.h"

namespace {

IOModuleState::Record& Record() { return IO_State().record; }

// Writes fields one after another, low byte first whatever the machine's own order. It does not
// check for space, so the buffer must hold everything that is written.
class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out) {}
  void Bytes(const void* data, size_t n) {
    std::memcpy(p_, data, n);
    p_ += n;
  }
  void U16(uint16_t v) {
    *p_++ = static_cast<uint8_t>(v);
    *p_++ = static_cast<uint8_t>(v >> 8);
  }
  void I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    // The low byte goes first: 0x01020304 is stored as 04 03 02 01. Shifting the unsigned copy
    // keeps negative values well defined.
    for (int shift = 0; shift < 32; shift += 8) *p_++ = static_cast<uint8_t>(u >> shift);
  }

 private:
  uint8_t* p_;
};

class Reader {
 public:
  explicit Reader(const uint8_t* in) : p_(in) {}
  void Bytes(void* data, size_t n) {
    std::memcpy(data, p_, n);
    p_ += n;
  }
  uint16_t U16() {
    const uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return v;
  }
  int32_t I32() {
    uint32_t u = 0;
    // Starts at the highest byte, p_[3], so that each step shifts the earlier ones up; this undoes
    // Writer's I32.
    for (int i = 3; i >= 0; --i) u = (u << 8) | p_[i];
    p_ += 4;
    return static_cast<int32_t>(u);
  }

 private:
  const uint8_t* p_;
};

bool Flags(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] > 1) return false;
  return true;
}
bool Key(int32_t key) { return key >= 0 && key < kIOKeyCount; }
bool Buttons(const int32_t* buttons) {
  // 0 is allowed here and means that no button is set.
  for (int32_t d = 0; d < kIOMouseDevices; ++d)
    if (buttons[d] < 0 || buttons[d] > kIOMouseButtons) return false;
  return true;
}

void StopPlayback(const char* reason) {
  Record().failed = true;
  // frames_read counts good frames only, so the damaged one is the next: after 10 good frames the
  // message names frame 11.
  RunnerConsole().Output("Playback stopped at record frame %lld: %s\n",
                         static_cast<long long>(Record().frames_read + 1), reason);
}

}  // namespace

void IORecord_Open() {
  RunnerFlags& flags = Flags_Process();
  // Must come before the state is replaced, which would lose the pointer to a file still open.
  IORecord_Close();
  Record() = IOModuleState::Record();
  if (!flags.record && !flags.playback) return;
  // Without a file name neither mode is switched on, and input stays live.
  if (flags.record_file.empty()) return;
  if (flags.playback) {
    flags.record = 0;
    Record().playback = true;
    Record().file = std::fopen(flags.record_file.c_str(), "rb");
  } else {
    Record().recording = true;
    // This mode empties a file that already exists.
    Record().file = std::fopen(flags.record_file.c_str(), "w+b");
  }
  if (!Record().file) {
    // The game still gets no live input while playing back: a replay must not
    // silently turn into a live run.
    RunnerConsole().Output("Could not open the %s file %s\n", Record().playback ? "playback" : "record",
                           flags.record_file.c_str());
    return;
  }
  // Buffering can only be changed before the first read or write on the stream.
  std::setvbuf(Record().file, nullptr, _IONBF, 0);
}

void IORecord_Close() {
  if (Record().file) std::fclose(Record().file);
  // Makes a second close harmless. The mode flags stay set, so playback still holds back live
  // input after the file is closed.
  Record().file = nullptr;
}

bool IORecord_PlaybackOn() { return Record().playback; }
bool IORecord_RecordingOn() { return Record().recording; }
int64_t IORecord_FramesRead() { return Record().frames_read; }
bool IORecord_PlaybackFailed() { return Record().failed; }

// The fields add up to 2 + 2050 + 8 + 768 + 40 + 45 + 10 + 16 = 2939 bytes, which is
// kIORecordFrameBytes. A change to a field or a count has to be made there and in
// IORecord_DecodeFrame as well, and makes older recordings unreadable.
void IORecord_EncodeFrame(uint8_t out[kIORecordFrameBytes]) {
  const IOFrameStateRecord& f = IO_FrameState();
  Writer w(out);
  w.U16(f.last_char);
  for (char16_t unit : f.keyboard_string) w.U16(unit);
  w.I32(f.last_key);
  w.I32(f.current_key);
  w.Bytes(f.key_down, kIOKeyCount);
  w.Bytes(f.key_released, kIOKeyCount);
  w.Bytes(f.key_pressed, kIOKeyCount);
  for (int32_t b : f.mouse_last_button) w.I32(b);
  for (int32_t b : f.mouse_button) w.I32(b);
  w.Bytes(f.mouse_down, sizeof f.mouse_down);
  w.Bytes(f.mouse_released, sizeof f.mouse_released);
  w.Bytes(f.mouse_pressed, sizeof f.mouse_pressed);
  w.Bytes(f.wheel_up, sizeof f.wheel_up);
  w.Bytes(f.wheel_down, sizeof f.wheel_down);
  w.I32(f.cursor_x);
  w.I32(f.cursor_y);
  w.I32(f.mouse_x);
  w.I32(f.mouse_y);
}

bool IORecord_DecodeFrame(const uint8_t in[kIORecordFrameBytes], const char** reason) {
  // Works on a copy of the current state. Fields that are not recorded, such as the key map, keep
  // their values, and a rejected frame leaves the real state untouched.
  IOFrameStateRecord f = IO_FrameState();
  Reader r(in);
  f.last_char = r.U16();
  for (char16_t& unit : f.keyboard_string) unit = r.U16();
  // The units after the terminator are whatever the recorder's buffer held,
  // and a damaged frame may have none: the last unit always ends the string.
  f.keyboard_string[kIOKeyboardStringUnits - 1] = 0;
  f.last_key = r.I32();
  f.current_key = r.I32();
  r.Bytes(f.key_down, kIOKeyCount);
  r.Bytes(f.key_released, kIOKeyCount);
  r.Bytes(f.key_pressed, kIOKeyCount);
  for (int32_t& b : f.mouse_last_button) b = r.I32();
  for (int32_t& b : f.mouse_button) b = r.I32();
  r.Bytes(f.mouse_down, sizeof f.mouse_down);
  r.Bytes(f.mouse_released, sizeof f.mouse_released);
  r.Bytes(f.mouse_pressed, sizeof f.mouse_pressed);
  r.Bytes(f.wheel_up, sizeof f.wheel_up);
  r.Bytes(f.wheel_down, sizeof f.wheel_down);
  f.cursor_x = r.I32();
  f.cursor_y = r.I32();
  // The record holds one mouse position, which fills both places where IO_Snapshot would put it.
  f.mouse_x = f.device_x[0] = r.I32();
  f.mouse_y = f.device_y[0] = r.I32();
  const char* bad = nullptr;
  // The first failed check gives the reason. Positions and characters are not checked, as any
  // value fits them.
  if (!Key(f.last_key) || !Key(f.current_key)) bad = "a key code outside 0 to 255";
  else if (!Flags(f.key_down, kIOKeyCount) || !Flags(f.key_released, kIOKeyCount) ||
           !Flags(f.key_pressed, kIOKeyCount))
    bad = "a key flag other than 0 or 1";
  else if (!Buttons(f.mouse_button) || !Buttons(f.mouse_last_button))
    bad = "a mouse button outside 0 to 3";
  else if (!Flags(f.mouse_down, sizeof f.mouse_down) || !Flags(f.mouse_released, sizeof f.mouse_released) ||
           !Flags(f.mouse_pressed, sizeof f.mouse_pressed) || !Flags(f.wheel_up, sizeof f.wheel_up) ||
           !Flags(f.wheel_down, sizeof f.wheel_down))
    bad = "a mouse flag other than 0 or 1";
  if (bad) {
    if (reason) *reason = bad;
    return false;
  }
  IO_FrameState() = f;
  return true;
}

void IORecord_ReadFrame() {
  if (!Record().file || Record().failed || Record().ended) return;
  uint8_t frame[kIORecordFrameBytes];
  const size_t got = std::fread(frame, 1, sizeof frame, Record().file);
  // Nothing left to read: the recording stopped at a frame boundary, which is the normal end and
  // not a failure.
  if (got == 0) {
    Record().ended = true;
    RunnerConsole().Output("Playback ended after %lld record frames\n", static_cast<long long>(Record().frames_read));
    return;
  }
  // Some bytes but not a full frame, for example 2938 of 2939, means the file was cut short.
  if (got < sizeof frame) {
    StopPlayback("the file ends inside the frame");
    return;
  }
  const char* reason = "";
  if (!IORecord_DecodeFrame(frame, &reason)) {
    StopPlayback(reason);
    return;
  }
  ++Record().frames_read;
}

void IORecord_WriteFrame() {
  // Recording stays on when its file could not be opened, so this is reached each frame with no
  // file.
  if (!Record().file) return;
  uint8_t frame[kIORecordFrameBytes];
  IORecord_EncodeFrame(frame);
  std::fwrite(frame, 1, sizeof frame, Record().file);
  std::fflush(Record().file);
}

void IORecord_Reset() {
  // The file is closed first, since the fresh record below starts with a null pointer.
  IORecord_Close();
  Record() = IOModuleState::Record();
}

// Recording the frame input state into a file, and playing such a file back
// instead of reading the keyboard and mouse ("-record FILE", "-playback FILE").
//
// The file has no header: one record frame of kIORecordFrameBytes per frame
// that read input, each field little-endian, in this order: last character
// (u16), keyboard string (1025 UTF-16 units), last key, current key (i32),
// key down, released, pressed (256 bytes each), mouse last button and mouse
// button of devices 0..4 (5 x i32 each), mouse down, released, pressed (15
// bytes each, device * 3 + button - 1), wheel up and wheel down (5 bytes each),
// screen cursor x, y, and device 0's mouse x, y (i32 each).
//
// A frame whose fields cannot be a frame state (a flag other than 0 or 1, a key
// or button out of range) or that is cut short stops the playback with a
// message on the runner's log; the game then keeps the last good frame's held
// state, as at the file's end.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kIORecordFrameBytes = 2939;

// Opens the file the command line asked for (IO_Init); playback wins over
// recording. A file still open is closed first.
void IORecord_Open();
void IORecord_Close();
// Playback replaces the live input even when its file did not open.
bool IORecord_PlaybackOn();
bool IORecord_RecordingOn();
// Reads one record frame into the frame state; nothing at the end or after a
// damaged frame.
void IORecord_ReadFrame();
// Writes the frame state as one record frame and flushes it.
void IORecord_WriteFrame();

// The record frame of the current frame state, and its reading back: false
// with a reason when the bytes cannot be a frame state (nothing is changed then).
void IORecord_EncodeFrame(uint8_t out[kIORecordFrameBytes]);
bool IORecord_DecodeFrame(const uint8_t in[kIORecordFrameBytes], const char** reason);

// Frames read by the playback so far, and whether it stopped on a damaged frame.
int64_t IORecord_FramesRead();
bool IORecord_PlaybackFailed();

void IORecord_Reset();

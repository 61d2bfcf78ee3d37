// Saving and loading the whole state of a running game: the run values, the
// globals, every live room with its layers, tiles and instances, and the
// virtual keys, as one stream of typed fields (version 851) in a buffer.
//
// Saving happens at once. Loading is queued and done at the start of the next
// frame (Game_LoadQueued), so that no event runs while the world is replaced.
//
// A saved game is outside data: the loader reads the whole stream aside first,
// checking every count against the bytes left and every index (rooms, the
// pending room change, objects, sprites, backgrounds, paths, time lines,
// instance ids) against what the running game has, and only then swaps it in.
// A damaged stream is refused with a line on the runner's log and the running
// game stays exactly as it was. A saved file is read only as far as its stream
// reaches, and refused when it holds more.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t kSaveGameVersion = 851;

// Writes the four parts at the buffer's position; false when there is no
// buffer of that index.
bool Game_SaveBuffer(int32_t index);
// The same into a new buffer, written whole to the name in the save area;
// false when the name is refused or the file cannot be written.
bool Game_SaveFile(const char* name);
// The four parts written into any buffer (the two above, tests).
void Game_SaveToBuffer(IBuffer* buffer);

// Queues the buffer for the next frame's load. Refused (false, with a warning)
// while a file load is queued or when no buffer has that index.
bool Game_LoadBuffer(int32_t index);
// Reads the file (save area first, then the program folder) into a new buffer
// and queues it; the buffer is deleted after the load. The stream is read
// aside at once, as far as it reaches: a file whose stream is refused or that
// holds bytes after it is not queued. False with a warning when the file is
// not found or the load is refused. The name becomes the last load request.
bool Game_LoadFile(const char* name);
// Game_LoadFile of the last load request (the pending room change -300).
bool Game_LoadRequested();
// Performs a queued load; false when nothing was queued or the stream was
// refused (the game is then left as it was).
bool Game_LoadQueued();
// Reads a whole saved game from the buffer's position and, when all of it
// reads back, puts it in force. False (nothing changed) otherwise.
bool Game_LoadFromBuffer(IBuffer* buffer);

// The queue as the built-ins see it (tests): the queued buffer index and the
// file-load buffer index, -1 when none.
int32_t Game_QueuedLoad();
int32_t Game_FileLoadBuffer();

// Loading the game data container: finding it, the first pass, the chunk pass,
// the general, string, code, variable, function and texture-index chunks, the
// debug-info file and the fixed preparation order.
//
// The container lives in one owned, writable block for the life of the process.
// Records are read through ContainerView's bounds-checked accessors; offsets are
// never replaced by pointers. Anything that points outside the block fails the
// load, which the caller reports with "Failed to load the game\n" and exit code 1.
//
// The general chunk is read by Run/GeneralChunk.h, the kept state is in
// Run/GameData.h, the plug-ins of later modules (chunk readers, clearing of
// their tables, the texture creator, the compiled names) in Run/Chunks.h and the
// preparation order in Run/PrepareGame.h. Without plug-ins the loader records
// the chunks and carries on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Run/Chunks.h"
#include "Core/Container.h"
#include "Run/GameData.h"
#include "Run/GeneralChunk.h"
#include "Run/PrepareGame.h"

// ---- Finding and reading the container ---------------------------------------

// The game executable hands over its embedded container here; the writable block
// is made of it when the game is loaded: a private mapping of the file it lies
// in (its pages copied only when written), else a copy. Null forgets it.
void LoadGame_SetEmbeddedContainer(const uint8_t* data, size_t size);
// Without a game file the platform's open-file dialog asks for one; options.ini
// goes to the input, platform and sound services before the options read it.
// Finds the container, reads options.ini and the debug-info file, and loads the
// container into its block. False when no file was chosen or it cannot be read
// (the log says which).
bool RunnerLoadGame();
// Reads a debug-info file's bytes; false (nothing kept) when it is malformed.
bool DebugInfo_Load(std::vector<uint8_t> file);

// ---- The passes -------------------------------------------------------------

// The first pass: GEN7/GEN8/GENL, CODE, STRG, VARI. False when the outer format
// or one of these chunks does not fit the container.
bool LoadGameData_Prepass();
// Logs "LoadGameData()\n" and runs the chunk pass. False on an unknown chunk, a
// reader's failure or anything outside the container.
bool LoadGameData();
bool LoadGameData_Chunks();
// The exit code a failed load ends the process with (1).
constexpr int kLoadFailedExitCode = 1;

// The load as the start-up runs it while no start-up module drives it:
// RunnerLoadGame, the first pass, the chunk pass ("Failed to load the game\n"
// on failure), the globals and PrepareGame. 0 on success, else the exit code.
int LoadGame_Run();

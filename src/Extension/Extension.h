// Extension packages: groups of functions the game calls by name like built-ins,
// either exported by a native library shipped with the game or written in the
// scripting language. The container's EXTN chunk declares the packages, their
// files and their functions; they are prepared before any script, each file's
// initialisation function runs when the game starts and its finalisation
// function when it ends. Call sites reach a function through the id 500000 +
// its own id (Core/Function.h).
//
// A file of kind 2 (script code) is a text file of that name in the game's
// folder: a line "#define NAME" begins the code of the function called NAME
// (its external name, else its name), and a line "#constant NAME VALUE" adds a
// constant of the file. Every library and script file must lie in the game's
// folder (or the executable's); a file, function or signature that cannot be
// had fails the preparation with its reason, and the game does not start.
#pragma once

#include <cstdint>
#include <string>

#include "Core/Value.h"

struct ChunkContext;
struct Instance;

// Reads the EXTN chunk. Every count, offset and text is checked; a damaged
// chunk fails with LoadGame_SetError and leaves no package behind.
bool Extension_Load(const ChunkContext& ctx);
// Drops packages of the folder "JexoGames", adds the constants, defines the
// native functions and compiles the script code. False (the message shown as
// an aborting error) on the first failure.
bool Extension_Prepare();

// The id of the function of exactly this name (first package in chunk order
// wins), or -1.
int32_t Extension_FindFunction(const char* name);
// The declared argument count of the function with this id; -100 for none.
int32_t Extension_GetArgCount(int32_t id);
// The name of the function with this id ("" for none).
std::string Extension_GetFunctionName(int32_t id);

// Calls the function with this id. False for an id outside the table or a
// script-code function that failed (Code_LastError says why: "In extension
// function NAME: ...").
bool Extension_Call(int32_t id, Instance* self, Instance* other, int32_t count, const GameValue* args,
                    GameValue* result);

// Each file's initialisation (finalisation) function, packages and files in
// order: a script of that name first, else a function of the package. A name
// found nowhere, or a failing script, is shown as an aborting error and gives
// false.
bool Extension_Initialise();
bool Extension_Finalise();

// Back to the start: no package, no call table, every library unloaded.
void Extension_Reset();

// The game's built-in variables: the script arguments, the current room with its
// background layers and views, score, lives and health, the captions, mouse and
// keyboard state, the clock, the event being performed, the error state and the
// game's folders.
//
// GlobalBuiltins_Register adds them to the built-in variable table in their
// fixed order, after the instance family; it is installed as the table's game
// family registrar by GlobalBuiltins_Install. None of the accessors looks at the
// instance it is given. Without a current room the room variables read 0 and
// their writes change nothing.
#pragma once

#include <cstdint>
#include <string>

// The mouse and keyboard variables read and write the input service
// (Services/Input.h).

// Registers the game family in its order; at its end the platform variables
// through the registrar their module installs (nothing without one).
void GlobalBuiltins_Register();
void GlobalBuiltins_SetPlatformRegistrar(void (*registrar)());
// Makes GlobalBuiltins_Register the built-in table's game family registrar.
void GlobalBuiltins_Install();

// working_directory: set once per process from the game file's path (up to and
// including its last '/', else its last '\'), with three log lines; later calls
// do nothing. A name without either gives "./".
void SetWorkingDirectory(const std::string& game_file);
const std::string& GlobalBuiltins_WorkingDirectory();
// Forgets the working directory (tests).
void GlobalBuiltins_ResetWorkingDirectory();
// Back to the start state: no platform registrar, no working directory (the
// input the variables read is the input service's, which Services_Reset clears).
void GlobalBuiltins_Reset();

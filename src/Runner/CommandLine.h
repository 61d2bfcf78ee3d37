// The process's command line: the fixed command-line area, the tokenizer, the
// options it sets and the game file it names.
//
// On Linux every argv element is one token (Runner_ParseArguments); the area
// still receives the whole line (argv joined, quoted where needed), and
// CommandLine_NextToken reads a single line as the original platform did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/Flags.h"

constexpr size_t kCommandLineAreaSize = 8192;
constexpr size_t kTokenBufferSize = 4096;

// The text the area holds before the command line arrives.
extern const char kCommandLineMarker[];

// The static 8192-byte area; it starts out holding the marker text.
char* CommandLine_Area();
// Copies at most 8191 bytes of `text` into the area, a zero byte after them, and
// keeps a second copy of what was stored.
void CommandLine_Store(const char* text);
const std::string& CommandLine_Copy();
// Puts the marker text back (tests).
void CommandLine_ResetArea();

// The argument vector as one line: elements joined by blanks, an element that
// is empty or holds a separator byte or a quote put in double quotes.
std::string CommandLine_Join(int argc, char** argv);

// Whether a token of the command line (after the program's name) is "-h" or
// "--help"; an option's argument is not looked at.
bool CommandLine_AsksForHelp(const std::vector<std::string>& tokens);
// One screen of usage for the program (its path as argv[0] gives it).
std::string CommandLine_Usage(const std::string& program);

// Reads the next token of `text` from `position` into the token buffer and
// returns the position of the byte that ended it. A token is cut to 4095 bytes;
// the rest of it is read and dropped.
int32_t CommandLine_NextToken(int32_t position, const char* text);
// The token buffer: the token last read.
const char* CommandLine_Token();

// The option flags the command line sets: the process's flags on the ground
// (Base/Flags.h), where the modules below the runner read them.
RunnerFlags& Runner_Flags();
// Back to the values before any option (tests); the game file is forgotten too.
void Runner_ResetFlags();

// Applies every option of one command line (the area's text).
void Runner_ParseCommandLine(const char* text);
// Applies the options of a token list, the program name first.
void Runner_ParseArguments(const std::vector<std::string>& tokens);

// Turns debug mode on with the overlay and the physics service's assertion
// report, as "-debug" and the options.ini key "Debug" do.
void Runner_EnableDebugMode();

// The game file: known once "data.win" was found beside the executable or
// "-game" named one (an empty name counts as known).
bool Runner_GameFileKnown();
const std::string& Runner_GameFile();
void Runner_SetGameFile(const std::string& name);
void Runner_ForgetGameFile();

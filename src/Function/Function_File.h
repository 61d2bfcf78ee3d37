// The file family: binary files (file_bin_*) and text files (file_text_*) by
// numbered handles, the older single file (file_*), and, registered with them in
// one fixed order, the file-system, file-name, command-line and execute
// built-ins, the ini and registry built-ins and the JSON built-ins.
//
// Both handle tables have 32 slots; handles 1 to 31 are handed out, lowest free
// first. Every name goes through the file locations' mapping (File/FileLocations.h):
// reads look in the save area, then the program folder; new files are made in
// the save area; a name that leaves both opens nothing. The single file is
// mapped the same way (it is not opened by its name as given).
//
// Every write goes to the save area. A file opened for writing (or reading and
// writing, or appending) is a new version of the file, made beside it and put
// in place whole at its close (File_WriteWholeAtomic's steps): a killed run or
// a full disk leaves the old file as it was. A close that cannot put the new
// version in place logs one line and returns -1 (file_bin_close,
// file_text_close, file_close); the old file is kept. Names that reach a link,
// FIFO or device are refused (File/FileLocations.h).
//
// Text written through a text handle has CR LF line ends, whatever the platform.
// A read at the end of a text file gives the empty string (no end marker byte is
// added to the text read).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Function/BuiltinArgs.h"

// Empties both tables, then registers the whole family in its order.
void InitFileFunctions();
// Closes every binary file (shut-down), putting what was written in place.
void FileBin_CloseAll();
// The same for text files and the single file: what a script wrote and never
// closed is kept at the end, as the C library's flush at exit would keep it.
void FileText_CloseAll();
// Closes every handle, the single file and the current ini file without
// writing it, forgets the registry and the file listing (process reset).
void FileFunctions_Reset();

// The pieces of the family, each registering its rows in order.
void FileSystem_RegisterRows();
void Ini_RegisterRegistryRows();
void Ini_RegisterIniRows();
void Json_RegisterRows();
void FileSystem_Reset();
void Ini_Reset();

// Splits an argument text as the original platform's command lines are split:
// blanks separate arguments outside double quotes; 2n backslashes before a quote
// give n backslashes and the quote opens or closes; 2n + 1 give n and a literal
// quote; "" inside quotes is a literal quote; other backslashes are literal.
std::vector<std::string> Execute_SplitArguments(const char* text);
// The variable's value: the name as given, else without regard to case; "" when
// it is not set.
std::string Environment_Get(const char* name);
// The process's arguments (parameter_count, parameter_string), the program's
// path first.
void Support_SetParameters(int argc, char** argv);
// Writes the registry to its file in the save area when it changed.
void Registry_Flush();

// Direct forms for compiled game code.
void F_IniOpen(const char* name);
double F_IniReadReal(const char* section, const char* key, double def);
void F_IniWriteReal(const char* section, const char* key, double value);

// File-system, file-name, command-line, environment and execute built-ins.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Base/Console.h"
#include "Function/Function_File.h"
#include "Function/FunctionState.h"
#include "File/FileData.h"
#include "File/FileLocations.h"
#include "Host/Process.h"

// Runs the file, file-name, program, parameter and environment calls of game scripts. Names are
// resolved against two roots: lookups try the save area first and the program folder second, while
// deleting, renaming, creating and copying to a file work on save-area paths alone. The folder
// listing, the started processes and the parameters live in the shared module state behind
// FileSystem(), so they last from one call to the next. Support_SetParameters has to run before
// scripts can read parameters, and FileSystem_Reset empties them again. A routine mostly stores
// its failure result first and overwrites it on success.
extern char** environ;

namespace {

FunctionModuleState::FileSystem& FileSystem() { return Function_State().file_system; }

const char* FileText(int argc, const GameValue* args, int i) { return Builtin_ArgTextOrEmpty(argc, args, i); }

// ---- Files -------------------------------------------------------------------------------

BUILTIN_ROUTINE(F_FileExists) {
  const char* name = FileText(argc, args, 0);
  Builtin_SetBool(result, File_ExistsInSaveArea(name) || File_Exists(name));
}

BUILTIN_ROUTINE(F_FileDelete) {
  // Set before any test, so each early return below already reports failure.
  Builtin_SetReal(result, 0);
  const char* name = FileText(argc, args, 0);
  if (!File_ExistsInSaveArea(name)) return;
  std::string path = File_SavePath(name);
  struct stat st;
  // Only a regular file of the save area; a link there is never followed.
  bool regular = !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // The && keeps unlink from running unless the checks above passed; true then means the entry is
  // really gone.
  Builtin_SetBool(result, regular && unlink(path.c_str()) == 0);
}

// Both names are resolved in the save area, so a file found only in the program folder gives 0.
// The system's rename replaces a file that already has the new name.
BUILTIN_ROUTINE(F_FileRename) {
  Builtin_SetReal(result, 0);
  const char* from = FileText(argc, args, 0);
  if (!File_ExistsInSaveArea(from)) return;
  std::string old_path = File_SavePath(from);
  std::string new_path = File_SavePath(FileText(argc, args, 1));
  if (old_path.empty() || new_path.empty()) return;
  Builtin_SetBool(result, std::rename(old_path.c_str(), new_path.c_str()) == 0);
}

BUILTIN_ROUTINE(F_FileCopy) {
  // Here 0 means success and -1 failure, unlike the true/false results of the delete and rename
  // calls.
  Builtin_SetReal(result, -1);
  const char* from = FileText(argc, args, 0);
  const char* to = FileText(argc, args, 1);
  std::string source;
  if (File_ExistsInSaveArea(from)) source = File_SavePath(from);
  else if (File_Exists(from)) source = File_ProgramPath(from);
  std::string destination = File_SavePath(to);
  std::vector<uint8_t> bytes;
  // The whole source is held in memory before the destination is looked at, so a bad source is the
  // one reported when both names are bad.
  if (source.empty() || !File_ReadWhole(source, &bytes)) {
    RunnerConsole().Output("Unable to open source file %s\n", from);
    return;
  }
  // The target folder must already exist, since the copy creates none. A copy onto the same path
  // is refused as well.
  if (destination.empty() || destination == source || !Support_DirectoryExists(Support_FilenamePath(destination))) {
    RunnerConsole().Output("Unable to open destination file %s\n", to);
    return;
  }
  // The copy replaces the destination whole or not at all.
  if (File_WriteFullPath(destination, bytes.data(), bytes.size())) Builtin_SetReal(result, 0);
}

BUILTIN_ROUTINE(F_DirectoryExists) {
  const char* name = FileText(argc, args, 0);
  std::string save = File_SavePath(name);
  std::string program = File_ProgramPath(name);
  // An empty path means the name could not be resolved under that root, so it is skipped and the
  // other root still decides.
  Builtin_SetBool(result, (!save.empty() && Support_DirectoryExists(save)) ||
                              (!program.empty() && Support_DirectoryExists(program)));
}

BUILTIN_ROUTINE(F_DirectoryCreate) {
  // The result stays 0 whether or not a folder was made; a script that needs to know has to call
  // directory_exists afterwards.
  Builtin_SetReal(result, 0);
  std::string path = File_SavePath(FileText(argc, args, 0));
  if (!path.empty()) Support_CreateDirectory(&path);
}

// The attribute bits of an entry: 1 read-only, 2 hidden, 16 folder, 32 archive
// (every regular file); 0 when it cannot be found.
int32_t AttributesOf(const std::string& path, const std::string& bare_name) {
  struct stat st;
  // stat follows links, so a link shows the attributes of what it points to, and a broken link
  // gives 0.
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  int32_t bits = 0;
  // Read-only means that this process may not write the entry, whichever permission bits cause
  // that. A writable file named ".cfg" gives 2 + 32 = 34, a folder closed to writing 1 + 16 = 17.
  if (access(path.c_str(), W_OK) != 0) bits |= 1;
  if (!bare_name.empty() && bare_name[0] == '.') bits |= 2;
  if (S_ISDIR(st.st_mode)) bits |= 16;
  else bits |= 32;
  return bits & 0x37;
}

// A path without a slash is returned whole, and one ending in a slash gives "", which AttributesOf
// never treats as hidden.
std::string BareName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lists the entries of the mask's folder whose names match its last part
// (case-insensitively, '*' and '?').
void FileFind_Scan(const std::string& mask, int32_t wanted, std::unordered_set<std::string>* seen) {
  if (mask.empty()) return;
  size_t slash = mask.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : mask.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    // Copied at once, because the next readdir may overwrite the entry.
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // No flag protects a leading dot, so "*" also matches hidden names.
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    int32_t bits = AttributesOf(folder + name, name);
    // A folder is kept only when 16 is asked for. A file is kept when no bit besides 16 is asked
    // for, or when it has one of those asked for. So 0 lists all files and no folders, 16 lists
    // files and folders, 2 only hidden files, and 18 hidden files and all folders.
    bool keep = (bits & 16) ? (wanted & 16) != 0 : ((wanted & ~16) == 0 || (wanted & bits) != 0);
    // The set is shared by both scans of one search, so a name present under both roots is listed
    // once.
    if (keep && seen->insert(name).second) FileSystem().find.names.push_back(name);
  }
  closedir(dir);
}

// The full list of bare names is built here and file_find_next only steps through it, so files
// made or deleted later do not change a running search. Starting a new search drops the previous
// one, even when nothing matches.
BUILTIN_ROUTINE(F_FileFindFirst) {
  FileSystem().find = FileFindList{};
  Builtin_SetText(result, "");
  const char* mask = FileText(argc, args, 0);
  int32_t wanted = Builtin_ArgTruncated(argc, args, 1);
  std::unordered_set<std::string> seen;
  FileFind_Scan(File_SavePath(mask), wanted, &seen);
  FileFind_Scan(File_ProgramPath(mask), wanted, &seen);
  if (FileSystem().find.names.empty()) return;
  FileSystem().find.active = true;
  Builtin_SetText(result, FileSystem().find.names[0]);
}

BUILTIN_ROUTINE(F_FileFindNext) {
  Builtin_SetText(result, "");
  if (!FileSystem().find.active) return;
  // The first name was already handed out by file_find_first, so the index moves before the read.
  // Past the end the result stays "".
  ++FileSystem().find.index;
  const FileFindList& find = FileSystem().find;
  if (find.index < find.names.size()) Builtin_SetText(result, find.names[find.index]);
}

BUILTIN_ROUTINE(F_FileFindClose) {
  Builtin_SetReal(result, 0);
  FileSystem().find = FileFindList{};
}

BUILTIN_ROUTINE(F_FileAttributes) {
  const char* name = FileText(argc, args, 0);
  // Stays empty when neither root has the name, which AttributesOf turns into 0.
  std::string path;
  if (File_ExistsInSaveArea(name)) path = File_SavePath(name);
  else if (File_Exists(name)) path = File_ProgramPath(name);
  Builtin_SetReal(result, AttributesOf(path, BareName(path)));
}

// ---- File names --------------------------------------------------------------------------

BUILTIN_ROUTINE(F_FilenameName) { Builtin_SetText(result, Support_FilenameName(FileText(argc, args, 0))); }
BUILTIN_ROUTINE(F_FilenamePath) { Builtin_SetText(result, Support_FilenamePath(FileText(argc, args, 0))); }
BUILTIN_ROUTINE(F_FilenameDrive) { Builtin_SetText(result, Support_FilenameDrive(FileText(argc, args, 0))); }
BUILTIN_ROUTINE(F_FilenameExt) { Builtin_SetText(result, Support_FilenameExt(FileText(argc, args, 0))); }

BUILTIN_ROUTINE(F_FilenameDir) {
  std::string path = Support_FilenamePath(FileText(argc, args, 0));
  // Only one separator is removed, so a path of just "/" becomes "".
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  Builtin_SetText(result, path);
}

BUILTIN_ROUTINE(F_FilenameChangeExt) {
  const char* text = Builtin_ArgText(argc, args, 0);
  const char* ext = Builtin_ArgText(argc, args, 1);
  if (!text || !ext) return Builtin_SetText(result, "");
  std::string name = text;
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return Builtin_SetText(result, name + "." + ext);
  // The old dot is cut off with the old extension, so the new one brings its own: "name.txt" with
  // ".bak" gives "name.bak".
  Builtin_SetText(result, name.substr(0, dot) + ext);
}

// ---- Programs ----------------------------------------------------------------------------

void ReapChildren() {
  // The last entry is moved into the freed place and the same index is tested again, which is why
  // i advances only when an entry stays. The order of the list is not kept.
  for (size_t i = 0; i < FileSystem().children.size();) {
    if (HostProcess_Poll(FileSystem().children[i])) {
      FileSystem().children[i] = FileSystem().children.back();
      FileSystem().children.pop_back();
    } else {
      ++i;
    }
  }
}

// Starts the argument vector (the first element looked up in PATH) in the
// folder, with the runner's environment and none of its descriptors but the
// standard three.
bool Spawn(const std::vector<std::string>& argv, const std::string& folder, bool wait) {
  // Done on each start, so finished programs do not pile up in the list.
  ReapChildren();
  if (argv.empty() || argv[0].empty()) return false;
  HostSpawn spawn;
  spawn.argv = argv;
  spawn.folder = folder;
  spawn.close_others = true;
  int error = 0;
  const int64_t pid = HostProcess_Spawn(spawn, &error);
  if (pid < 0) return false;
  if (!wait) {
    // Remembered so that a later ReapChildren can collect it. True here says only that the process
    // was started.
    FileSystem().children.push_back(pid);
    return true;
  }
  // Blocks until the program ends; its id is never put in the list. An ordinary failure code such
  // as 1 still counts as started.
  const HostProcessEnd end = HostProcess_Wait(pid);
  // A program that could not be run at all (not found after the start) counts as
  // not started.
  return !(end.exited && end.code == 127);
}

BUILTIN_ROUTINE(F_ExecuteProgram) {
  Builtin_SetReal(result, 0);
  const char* program = Builtin_ArgText(argc, args, 0);
  std::vector<std::string> argv;
  if (program) {
    // The program name stays one element even if it holds spaces; only the second script argument
    // is split.
    argv.push_back(program);
    for (std::string& a : Execute_SplitArguments(FileText(argc, args, 1))) argv.push_back(std::move(a));
  }
  char folder[4096];
  std::string here = getcwd(folder, sizeof folder) ? folder : "";
  if (!program || !Spawn(argv, here, Builtin_ArgFlag(argc, args, 2))) {
    RunnerConsole().Output("Cannot execute %s\n", program ? program : "");
    Builtin_SetReal(result, -1);
  }
}

// Web addresses open in the browser; other documents must be files of the save
// area or the program folder. Arguments are not passed on.
BUILTIN_ROUTINE(F_ExecuteShell) {
  Builtin_SetReal(result, 0);
  const char* document = FileText(argc, args, 0);
  std::string target;
  if (std::strncmp(document, "http://", 7) == 0 || std::strncmp(document, "https://", 8) == 0 ||
      std::strncmp(document, "mailto:", 7) == 0) {
    target = document;
  } else if (File_ExistsInSaveArea(document)) {
    target = File_SavePath(document);
  } else if (File_Exists(document)) {
    target = File_ProgramPath(document);
  }
  // A target starting with '-' would be read by xdg-open as an option. The call does not wait, so
  // 0 means that xdg-open started, not that the document opened.
  if (target.empty() || target[0] == '-' || !Spawn({"xdg-open", target}, "", false)) {
    RunnerConsole().Output("Cannot execute %s\n", document);
    Builtin_SetReal(result, -1);
  }
}

// ---- Command line and environment ---------------------------------------------------------

BUILTIN_ROUTINE(F_ParameterCount) { Builtin_SetReal(result, static_cast<double>(FileSystem().parameters.size())); }

BUILTIN_ROUTINE(F_ParameterString) {
  int32_t n = Builtin_ArgRounded(argc, args, 0);
  // Index 0 is the program's own name, which parameter_count includes: with a count of 3 the valid
  // indexes are 0 to 2.
  if (n < 0 || static_cast<size_t>(n) >= FileSystem().parameters.size()) return Builtin_SetText(result, "");
  Builtin_SetText(result, FileSystem().parameters[static_cast<size_t>(n)]);
}

BUILTIN_ROUTINE(F_EnvironmentGetVariable) { Builtin_SetText(result, Environment_Get(FileText(argc, args, 0))); }

const BuiltinEntry kFileSystemRows[] = {
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};

}  // namespace

// Splits at blanks outside quotes; null or blank text gives an empty list. The text a "b c" d
// gives three arguments, the second being b c, and a lone pair of quotes gives an empty argument.
// A quote left open runs to the end of the text.
std::vector<std::string> Execute_SplitArguments(const char* text) {
  std::vector<std::string> out;
  const char* p = text ? text : "";
  while (true) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
      if (*p == '\\') {
        // Backslashes are special only in front of a quote, so the whole run is counted before
        // deciding. Three and a quote give one backslash and a literal quote; two and a quote give
        // one backslash, and the quote is left for the next round to open or close quoting.
        // Elsewhere they are all kept, as in C:\dir.
        size_t slashes = 0;
        while (*p == '\\') ++slashes, ++p;
        if (*p == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg.push_back('"');
            ++p;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (*p == '"') {
        // A doubled quote inside quotes stands for one quote and quoting goes on, so "a""b" gives
        // a"b.
        if (quoted && p[1] == '"') {
          arg.push_back('"');
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg.push_back(*p++);
      }
    }
    out.push_back(std::move(arg));
  }
  return out;
}

// The exact name wins; failing that, the first entry equal but for case is taken, so "path" finds
// PATH. Requiring '=' right after the name stops "PAT" from matching PATH. An unset variable and
// an empty one both give "".
std::string Environment_Get(const char* name) {
  if (!name || !*name) return "";
  if (const char* v = std::getenv(name)) return v;
  size_t length = std::strlen(name);
  for (char** e = environ; e && *e; ++e)
    if (strncasecmp(*e, name, length) == 0 && (*e)[length] == '=') return *e + length + 1;
  return "";
}

void Support_SetParameters(int argc, char** argv) {
  FileSystem().parameters.clear();
  // A null entry is stored as "" rather than skipped, so the indexes stay those of argv.
  for (int i = 0; i < argc; ++i) FileSystem().parameters.emplace_back(argv[i] ? argv[i] : "");
}

void FileSystem_RegisterRows() { Builtin_RegisterTable(kFileSystemRows); }

void FileSystem_Reset() {
  FileSystem().find = FileFindList{};
  // Programs still running stay in the list, so that a later pass can collect them.
  ReapChildren();
  FileSystem().parameters.clear();
}

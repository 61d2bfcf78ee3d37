/*
 * Turns file names given by scripts into real paths and answers questions about them. A relative
 * name is resolved inside the program or the save folder; another name is accepted only if it is
 * on the matching list of picked names, and an empty path means refused. The existence tests and
 * the read lookup build on that mapping, with the save area asked before the program folder. The
 * rest creates folders, splits file names and holds the file module's single state object.
 */
#include "File/FileLocations.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Base/Paths.h"
#include "Base/ProcessReset.h"
#include "File/FileState.h"

namespace {

FileModuleState::Locations& Locations() { return File_State().locations; }

std::string Slashed(const char* name) {
  std::string n = name;
  for (char& c : n) {
    if (c == '\\') c = '/';
  }
  return n;
}

// A picked name maps to itself; the lists compare without regard to ASCII case.
std::string PickedName(const char* name, const std::vector<std::string>& picked) {
  std::string n = Slashed(name);
  for (const std::string& p : picked) {
    // Both sides are compared with forward slashes, and the name returned is the one asked for,
    // not the listed one. With "C:\Saves\A.txt" picked, asking for "c:/saves/a.txt" gives back
    // "c:/saves/a.txt".
    if (strcasecmp(Slashed(p.c_str()).c_str(), n.c_str()) == 0) return n;
  }
  return "";
}

std::string Mapped(const char* name, const char* folder, const std::vector<std::string>& picked) {
  if (!name || !*name) return "";
  std::string relative;
  // Once a name counts as relative, the folder's answer is final; the picked list is not tried
  // even if that answer is empty.
  if (folder && Paths_ScriptRelativeName(name, &relative)) return Paths_ResolveInside(folder, relative);
  return PickedName(name, picked);
}

bool OpensForReading(const std::string& path) {
  if (path.empty()) return false;
  // O_NONBLOCK keeps the open from hanging on a named pipe with no writer, and O_NOFOLLOW refuses
  // a path whose last part is a symbolic link.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Asked of the open descriptor, so the answer is about the very file that was opened. A folder
  // can also be opened read-only, hence the test for a regular file.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok;
}

// A forward slash counts only when the name has no backslash at all, so "a\b/c" is cut after "a".
size_t LastSeparator(const std::string& name) {
  size_t cut = name.find_last_of('\\');
  return cut == std::string::npos ? name.find_last_of('/') : cut;
}

}  // namespace

std::string File_ProgramPath(const char* name) { return Mapped(name, GetProgramDirectory(), Locations().opened_names); }

std::string File_SavePath(const char* name) { return Mapped(name, GetSaveDirectory(), Locations().saved_names); }

bool File_Exists(const char* name) { return OpensForReading(File_ProgramPath(name)); }

bool File_ExistsInSaveArea(const char* name) { return OpensForReading(File_SavePath(name)); }

// A file in the save area hides the program's file of the same name. The result is empty when
// neither can be opened.
std::string File_ReadPath(const char* name) {
  std::string save = File_SavePath(name);
  if (OpensForReading(save)) return save;
  std::string program = File_ProgramPath(name);
  return OpensForReading(program) ? program : "";
}

// Unlike OpensForReading, this takes a finished path, follows links and does not need read
// permission on the file itself.
bool Support_FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Support_DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates missing parents first by calling itself on the shortened path. For "/a/b/c/" with only
// "/a" present, it makes "/a/b" and then "/a/b/c". Trailing separators are removed from the
// caller's string as well.
bool Support_CreateDirectory(std::string* path) {
  if (!path || path->empty()) return false;
  while (path->size() > 1 && (path->back() == '/' || path->back() == '\\')) path->pop_back();
  if (*path == "/" || Support_DirectoryExists(*path)) return true;
  size_t cut = path->find_last_of('/');
  // A cut at 0 means the parent is the root, which needs no creating; with no slash the folder is
  // made relative to the working directory.
  if (cut != std::string::npos && cut > 0) {
    std::string parent = path->substr(0, cut);
    if (!Support_CreateDirectory(&parent)) return false;
  }
  if (mkdir(path->c_str(), 0777) == 0) return true;
  // Another process may have made it in between.
  return errno == EEXIST && Support_DirectoryExists(*path);
}

bool File_CreateDirectoryFor(const std::string& file_path) {
  size_t cut = file_path.find_last_of('/');
  // A bare name or a file directly under the root has no folder to make, which counts as success.
  if (cut == std::string::npos || cut == 0) return true;
  std::string folder = file_path.substr(0, cut);
  return Support_CreateDirectory(&folder);
}

// Gives the part before the separator, without it: "a/b.txt" gives "a". A name whose only
// separator is its first character gives "".
std::string Support_FilenamePath(const std::string& name) {
  size_t cut = LastSeparator(name);
  return (cut == std::string::npos || cut == 0) ? std::string() : name.substr(0, cut);
}

std::string Support_FilenameName(const std::string& name) {
  size_t cut = LastSeparator(name);
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string Support_FilenameDrive(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return name.substr(0, 2);
  return "";
}

// The dot is sought in the last name part only, so "dir.v1/readme" has no extension. The dot is
// kept: "a.tar.gz" gives ".gz" and ".cfg" gives ".cfg".
std::string Support_FilenameExt(const std::string& name) {
  std::string file = Support_FilenameName(name);
  size_t dot = file.find_last_of('.');
  return dot == std::string::npos ? std::string() : file.substr(dot);
}

void File_AddOpenedName(const std::string& full_name) {
  std::vector<std::string>& names = Locations().opened_names;
  // The newest name goes first, and a name picked twice is listed twice.
  names.insert(names.begin(), full_name);
}

void File_AddSavedName(const std::string& full_name) {
  std::vector<std::string>& names = Locations().saved_names;
  names.insert(names.begin(), full_name);
}

// Replaces only the locations part with a fresh one, forgetting the picked names; other parts of
// the file state stay as they are.
void FileLocations_Reset() {
  Locations() = FileModuleState::Locations();
}

FileModuleState& File_State() {
  // Built on the first call, so code running during static initialisation can already use it.
  static FileModuleState state;
  return state;
}

TDL_PROCESS_RESET(Runner, 60, FileLocations_Reset);

#include "Base/Paths.h"

#include <dirent.h>
#include <ftw.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/BaseState.h"
#include "Base/Flags.h"
#include "Base/ProcessReset.h"
#include "Base/WholeFile.h"

namespace {

PathsState& PathsPart() { return Base_State().paths; }

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The XDG base folder: the variable when it holds an absolute path, else the
// fallback under $HOME; empty when neither is known.
std::string XdgBase(const char* variable, const char* home_relative) {
  std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return v;
  std::string home = Env("HOME");
  if (home.empty() || home[0] != '/') return "";
  return home + "/" + home_relative;
}

// A '/'-separated name with "." and empty components dropped and ".." taking
// back the one before it, the rest joined by single '/'; false when ".." would
// climb above the start. Built in one string: it runs at every file a script
// opens.
bool Normalised(const std::string& name, std::string* out) {
  out->clear();
  out->reserve(name.size());
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const size_t length = end - start;
    if (length == 2 && name[start] == '.' && name[start + 1] == '.') {
      if (out->empty()) return false;
      const size_t cut = out->find_last_of('/');
      out->resize(cut == std::string::npos ? 0 : cut);
    } else if (length > 0 && !(length == 1 && name[start] == '.')) {
      if (!out->empty()) *out += '/';
      out->append(name, start, length);
    }
    start = end + 1;
  }
  return true;
}

// A folder made absolute (a relative one is taken from the current folder)
// and normalised, without its leading '/' ("" for the root); false when it
// cannot be.
bool AbsoluteNormalised(const std::string& folder, std::string* out) {
  if (!folder.empty() && folder[0] == '/') return Normalised(folder, out);
  std::vector<char> cwd(4096);
  if (!getcwd(cwd.data(), cwd.size())) return false;
  return Normalised(std::string(cwd.data()) + "/" + folder, out);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to ASCII case;
// of several, the smallest name, so the choice does not depend on listing order.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string* found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (struct dirent* e = readdir(dir)) {
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (!any || *found > e->d_name) *found = e->d_name;
    any = true;
  }
  closedir(dir);
  return any;
}

bool Within(const std::string& root, const std::string& path) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root.back() == '/' || path[root.size()] == '/'));
}

// The real place of `folder` (links resolved), or false with errno set. The
// save area's is worked out once it exists and kept for the run: every file
// the game reads or writes there is checked against it.
bool RealFolder(const std::string& folder, std::string* real) {
  PathsState& p = PathsPart();
  const bool save = p.save_dir_built && folder == p.save_dir;
  if (save && !p.save_dir_real.empty()) {
    *real = p.save_dir_real;
    return true;
  }
  char buffer[PATH_MAX];
  if (!realpath(folder.c_str(), buffer)) return false;
  *real = buffer;
  if (save) p.save_dir_real = *real;
  return true;
}

// What a path names, from one lstat.
struct Found {
  bool valid = false;  // `st` holds the lstat of the path
  struct stat st;
};

// Whether folder + the rest names what a script may reach: each folder on the
// way that exists is a folder whose real place lies inside `folder` (a link
// among them may point only within it), and the last part, when it exists, is
// a regular file or a folder, never a link, FIFO, socket or device. What does
// not exist yet will be made inside. `whole`, when valid, is the lstat of the
// path just taken; *regular tells whether the last part is a regular file.
bool StaysInside(const std::string& folder, const std::string& path, const Found& whole, bool* regular) {
  *regular = false;
  std::string root;
  if (!RealFolder(folder, &root)) return errno == ENOENT;
  size_t pos = folder.size();
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    bool last = slash == std::string::npos || slash + 1 >= path.size();
    std::string part = path.substr(0, last ? path.size() : slash);
    struct stat st;
    if (last && whole.valid && part.size() == path.size()) {
      st = whole.st;
    } else if (lstat(part.c_str(), &st) != 0) {
      return errno == ENOENT;
    }
    if (last) {
      *regular = S_ISREG(st.st_mode);
      return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    }
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      struct stat to;
      if (!realpath(part.c_str(), target) || !Within(root, target)) return false;
      if (stat(target, &to) != 0 || !S_ISDIR(to.st_mode)) return false;
    } else if (!S_ISDIR(st.st_mode)) {
      return false;
    }
    pos = slash + 1;
  }
  return true;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int rc = (type == FTW_DP) ? rmdir(path) : unlink(path);
  return rc == 0 ? 0 : -1;
}

}  // namespace

const char* GetProgramDirectory() {
  PathsState& p = PathsPart();
  if (!p.program_dir_built) {
    const std::string& name = Flags_GameFile();
    size_t cut = name.find_last_of('/');
    if (cut == std::string::npos) cut = name.find_last_of('\\');
    // A bare name lies in the current folder, not at the root.
    p.program_dir = (cut == std::string::npos) ? std::string("./") : name.substr(0, cut) + "/";
    p.program_dir_built = true;
  }
  return p.program_dir.c_str();
}

const char* GetSaveDirectory() {
  PathsState& p = PathsPart();
  if (p.save_dir_built) return p.save_dir.c_str();
  if (!p.identity_known) return nullptr;
  std::string base = p.roaming ? XdgBase("XDG_CONFIG_HOME", ".config")
                               : XdgBase("XDG_DATA_HOME", ".local/share");
  if (base.empty()) return nullptr;
  if (base.back() != '/') base += '/';
  p.save_dir = base + Paths_CleanGameName(p.game_name) + "/";
  p.save_dir_built = true;
  return p.save_dir.c_str();
}

const char* GetExecutablePath() {
  PathsState& p = PathsPart();
  if (!p.exe_path_built) {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    p.exe_path = n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
    p.exe_path_built = true;
  }
  return p.exe_path.c_str();
}

std::string Paths_ExecutableFolder() {
  std::string exe = GetExecutablePath();
  size_t cut = exe.find_last_of('/');
  return cut == std::string::npos ? std::string("./") : exe.substr(0, cut + 1);
}

void Paths_SetGameIdentity(const std::string& game_name, bool roaming) {
  PathsState& p = PathsPart();
  if (p.save_dir_built) return;  // the save area is kept once built
  p.game_name = game_name;
  p.roaming = roaming;
  p.identity_known = true;
}

std::string Paths_CleanGameName(const std::string& name) {
  std::string clean;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    clean += (c == '/' || c == '\\' || u < 32 || u == 127) ? '_' : c;
  }
  if (clean.empty() || clean == "." || clean == "..") return "game";
  return clean;
}

namespace {

// Paths_ResolveCase; *whole is the lstat of the result when the name is found
// as spelled.
std::string ResolveCase(const std::string& folder, const std::string& relative, Found* whole) {
  // A script's file is not looked at while a save of it is still on its way.
  File_AwaitWrites();
  std::string as_spelled = folder + relative;
  if (lstat(as_spelled.c_str(), &whole->st) == 0) {
    whole->valid = true;
    return as_spelled;
  }
  std::string path = folder;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    std::string found;
    if (!Exists(path + part) && FindIgnoringCase(path, part, &found)) part = found;
    path += part;
    if (end < relative.size()) path += '/';
    start = end + 1;
  }
  return path;
}

// Paths_ResolveInside; *regular tells whether it names a regular file.
std::string ResolveInside(const std::string& folder, const std::string& relative, bool* regular) {
  Found whole;
  std::string path = ResolveCase(folder, relative, &whole);
  return StaysInside(folder, path, whole, regular) ? path : std::string();
}

}  // namespace

std::string Paths_ResolveCase(const std::string& folder, const std::string& relative) {
  Found whole;
  return ResolveCase(folder, relative, &whole);
}

std::string Paths_ResolveInside(const std::string& folder, const std::string& relative) {
  bool regular = false;
  return ResolveInside(folder, relative, &regular);
}

bool Paths_ScriptRelativeName(const std::string& name, std::string* relative) {
  if (name.size() >= PATH_MAX) return false;
  std::string n = name;
  for (char& c : n) {
    if (c == '\\') c = '/';
  }
  std::string normal;
  if (n.empty() || !Normalised(n, &normal) || normal.empty()) return false;
  if (n[0] != '/') {
    *relative = std::move(normal);
    return true;
  }
  const char* save = GetSaveDirectory();
  std::string base;
  for (const char* folder : {save, GetProgramDirectory()}) {
    if (!folder || !AbsoluteNormalised(folder, &base)) continue;
    // Inside: the folder's components, then at least one more.
    if (base.empty()) {
      *relative = std::move(normal);
      return true;
    }
    if (normal.size() <= base.size() || normal[base.size()] != '/' || normal.compare(0, base.size(), base) != 0)
      continue;
    *relative = normal.substr(base.size() + 1);
    return true;
  }
  return false;
}

namespace {

// Paths_ScriptReadPath of a name already made relative.
std::string ScriptReadPathOf(const std::string& relative) {
  const char* save = GetSaveDirectory();
  if (save) {
    bool regular = false;
    std::string in_save = ResolveInside(save, relative, &regular);
    if (regular) return in_save;
  }
  return Paths_ResolveInside(GetProgramDirectory(), relative);
}

}  // namespace

std::string Paths_ScriptReadPath(const std::string& name) {
  std::string relative;
  if (!Paths_ScriptRelativeName(name, &relative)) return "";
  return ScriptReadPathOf(relative);
}

std::string Paths_ScriptReadPathOrPending(const std::string& name) {
  std::string relative;
  if (!Paths_ScriptRelativeName(name, &relative)) return "";
  // The spelling the save was given under (Paths_ScriptWritePath of a file
  // that is there, or is on its way, as spelled).
  const char* save = GetSaveDirectory();
  if (save && File_WritesPending()) {
    const std::string pending = save + relative;
    bool regular = false;
    if (File_SavePending(pending) && StaysInside(save, pending, Found(), &regular)) return pending;
  }
  return ScriptReadPathOf(relative);
}

std::string Paths_ScriptWritePath(const std::string& name) {
  std::string relative;
  const char* save = GetSaveDirectory();
  if (!save || !Paths_ScriptRelativeName(name, &relative)) return "";
  return Paths_ResolveInside(save, relative);
}

void Paths_Reset() {
  // The temporary folder is the run's; only TempDir_Remove lets it go.
  PathsState& p = PathsPart();
  const std::string temp_dir = p.temp_dir;
  p = PathsState();
  p.temp_dir = temp_dir;
}

TDL_PROCESS_RESET(Runner, 50, Paths_Reset);

bool TempDir_Create() {
  std::string& temp_dir = PathsPart().temp_dir;
  if (!temp_dir.empty()) return true;
  std::string base = Env("TMPDIR");
  if (base.empty() || base[0] != '/') base = "/tmp";
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/td_ttt_XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return false;
  temp_dir = buf.data();
  return true;
}

std::string TempDir_Get() { return PathsPart().temp_dir; }

void TempDir_Remove() {
  std::string& temp_dir = PathsPart().temp_dir;
  if (temp_dir.empty()) return;
  Paths_RemoveTree(temp_dir);
  temp_dir.clear();
}

TDL_PROCESS_RESET(Tables, 230, TempDir_Remove);

bool Paths_RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

#include "Runner/Unflatten.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

std::vector<std::string> SplitAt(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = name.find('@', start);
    parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool SafeComponent(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return false;
  return part.find('/') == std::string::npos && part.find('\\') == std::string::npos;
}

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Makes (or opens) the folder `name` inside `parent` without following a link.
int OpenSubfolder(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Moves without replacing; falls back to link and unlink where the file system
// has no no-replace rename.
bool MoveNoReplace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return false;
  return unlinkat(from_dir, from.c_str(), 0) == 0;
}

}  // namespace

bool File_UnflattenName(const std::string& folder, const std::string& name) {
  if (name.find('@') == std::string::npos) return false;
  std::vector<std::string> parts = SplitAt(name);
  for (const std::string& part : parts) {
    if (!SafeComponent(part)) return false;
  }
  Fd base(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.fd < 0) return false;
  struct stat st;
  if (fstatat(base.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  Fd dir(dup(base.fd));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = OpenSubfolder(dir.fd, parts[i]);
    if (next < 0) return false;
    close(dir.fd);
    dir.fd = next;
  }
  return MoveNoReplace(base.fd, name, dir.fd, parts.back());
}

void File_UnflattenFolder(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;  // hidden
    if (n.find('@') == std::string::npos) continue;
    // Read-only files stay where they are, as hidden ones do.
    struct stat st;
    if (fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !(st.st_mode & S_IWUSR)) {
      continue;
    }
    names.push_back(n);
  }
  closedir(d);
  // Moving while listing would change the listing under us.
  for (const std::string& n : names) File_UnflattenName(folder, n);
}

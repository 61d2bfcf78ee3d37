/*
 * Returns a linked GL program for a pair of shader texts, from a saved driver binary when one fits
 * and from the texts otherwise. GL_LinkProgramIn builds a key from the driver's strings and the
 * texts, hashes it into a file name, then reads, parses and offers the binary to the driver. A
 * miss at any of these steps falls through to FromSource, and the new program's binary is written
 * to the same path. Failures on the file side are silent: they cost a compile and leave the log
 * alone. The GL calls need a current context.
 */
#include "Host/GL/GLProgramCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Host/GL/GLLighting.h"

namespace {

// The file: the header, then the key's bytes, then the driver's binary.
struct FileHeader {
  char magic[8];
  uint32_t version;
  uint32_t format;       // the driver's binary format
  uint32_t key_size;
  uint32_t binary_size;
  uint64_t checksum;     // of the key and the binary
};
// The header is copied to and from the file as raw bytes, so its layout is the file format: 8 + 4
// * 4 + 8 = 32 bytes without padding, and the key starts at byte 32. A change of layout needs a
// new kVersion.
static_assert(sizeof(FileHeader) == 32);
constexpr char kMagic[8] = {'T', 'N', 'D', 'G', 'L', 'P', 'R', 'G'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kKeyMost = 1u << 20;
constexpr uint32_t kBinaryMost = 16u << 20;
// More files than this and the folder is emptied before the next is written:
// what a driver long gone left behind goes with it.
constexpr size_t kFilesMost = 256;
constexpr char kSuffix[] = ".glprog";

// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. Empty
// input returns h unchanged.
uint64_t Fnv1a(const void* data, size_t size, uint64_t h = 0xcbf29ce484222325ull) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

std::string GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  // glGetString may return null, for instance without a current context, and a std::string must
  // not be built from that.
  return s ? reinterpret_cast<const char*>(s) : "";
}

// What a binary is good for: this driver, these texts.
std::string Key(const char* vertex_text, const char* fragment_text) {
  std::string key = GLString(GL_VENDOR) + '\n' + GLString(GL_RENDERER) + '\n' + GLString(GL_VERSION) + '\n';
  key += vertex_text;
  // The zero byte keeps the border between the texts in the key: "ab" with "c" and "a" with "bc"
  // would otherwise give the same one.
  key += '\0';
  key += fragment_text;
  return key;
}

// The name is the key's hash as 16 hex digits, which with the terminator fill the 17 bytes. Two
// keys with the same hash share a file; Parse compares the whole key, so the loser is compiled
// again and takes the file over.
std::string FileFor(const std::string& folder, const std::string& key) {
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(Fnv1a(key.data(), key.size())));
  return folder + "/" + name + kSuffix;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The size is bounded before anything is allocated. The lower bound also lets Parse copy a whole
  // header without a check of its own.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(sizeof(FileHeader)) &&
            st.st_size <= static_cast<off_t>(sizeof(FileHeader) + kKeyMost + kBinaryMost);
  if (ok) {
    out->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < out->size()) {
      const ssize_t n = read(fd, out->data() + done, out->size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 bytes means the file ended before the size fstat gave, so it counts as a
      // failure and the loop cannot spin.
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  close(fd);
  return ok;
}

// The binary of a sound file made for exactly this key; false for anything else.
bool Parse(const std::vector<uint8_t>& file, const std::string& key, uint32_t* format, const uint8_t** binary,
           uint32_t* binary_size) {
  FileHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  // The order matters: the sizes must add up to the file's length and the key lengths must agree
  // before the key and the checksum are read, which keeps both reads inside the buffer. The sum is
  // made in 64 bits so that it cannot wrap.
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.key_size > kKeyMost ||
      h.binary_size == 0 || h.binary_size > kBinaryMost ||
      file.size() != sizeof h + uint64_t{h.key_size} + h.binary_size || h.key_size != key.size() ||
      std::memcmp(file.data() + sizeof h, key.data(), key.size()) != 0 ||
      Fnv1a(file.data() + sizeof h, file.size() - sizeof h) != h.checksum)
    return false;
  *format = h.format;
  *binary = file.data() + sizeof h + h.key_size;
  *binary_size = h.binary_size;
  return true;
}

// Creates each parent in turn, as mkdir makes one level only: "/a/b" gives "/a" at index 2 and
// "/a/b" at the end. Starting at 1 skips the leading slash, and a folder that already exists is no
// failure.
bool MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Names are collected first and unlinked after the folder is closed, so the listing is not changed
// while it is read. At 255 matching files nothing happens; at 256 all of them go.
void EmptyWhenFull(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> files;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > sizeof kSuffix && name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) == 0)
      files.push_back(folder + "/" + name);
  }
  closedir(dir);
  if (files.size() < kFilesMost) return;
  for (const std::string& f : files) unlink(f.c_str());
}

// Written aside and renamed into place, so that a reader never sees half a file.
void Write(const std::string& folder, const std::string& path, const std::string& key, GLuint program) {
  GLint formats = 0, length = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  // The same limits as in Parse, so no file is written that a later run would turn down for its
  // size.
  if (formats <= 0 || length <= 0 || static_cast<uint32_t>(length) > kBinaryMost || key.size() > kKeyMost) return;
  std::vector<uint8_t> file(sizeof(FileHeader) + key.size() + static_cast<size_t>(length));
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(program, length, &written, &format, file.data() + sizeof(FileHeader) + key.size());
  if (glGetError() != GL_NO_ERROR || written != length) return;
  std::memcpy(file.data() + sizeof(FileHeader), key.data(), key.size());
  FileHeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.format = format;
  h.key_size = static_cast<uint32_t>(key.size());
  h.binary_size = static_cast<uint32_t>(length);
  // The checksum covers everything after the header, so the key and the binary must both be in
  // place by now.
  h.checksum = Fnv1a(file.data() + sizeof h, file.size() - sizeof h);
  std::memcpy(file.data(), &h, sizeof h);
  if (!MakeFolders(folder)) return;
  EmptyWhenFull(folder);
  // The temporary file lies in the same folder, as rename cannot cross file systems, and carries
  // the process id so that two processes writing the same program do not share it.
  const std::string aside = path + "." + std::to_string(getpid()) + ".part";
  const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  bool ok = true;
  while (ok && done < file.size()) {
    const ssize_t n = write(fd, file.data() + done, file.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that it runs even after a failed write; its own result
  // counts because some file systems report a write error only there.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(aside.c_str(), path.c_str()) != 0) unlink(aside.c_str());
}

// Compiles both stages and links them; the caller owns the program returned. The shader objects
// are released on every path, and a failed vertex stage skips the fragment stage.
GLuint FromSource(const char* vertex_text, const char* fragment_text, bool retrievable, std::string* log) {
  const GLuint vs = GL_CompileStage(GL_VERTEX_SHADER, vertex_text, log);
  const GLuint fs = vs ? GL_CompileStage(GL_FRAGMENT_SHADER, fragment_text, log) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  // The hint takes effect at the next link, so it has to be set before glLinkProgram.
  if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
    *log += buffer;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

// An empty result, when neither variable holds an absolute path, makes GL_LinkProgramIn work
// without files.
std::string GL_ProgramCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // The base directory specification ignores a relative path.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tindral/gl-programs";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/tindral/gl-programs";
  return {};
}

GLuint GL_LinkProgramIn(const std::string& folder, const char* vertex_text, const char* fragment_text,
                        std::string* log, GLProgramOrigin* origin) {
  if (origin) *origin = GLProgramOrigin::kCompiled;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (folder.empty() || formats <= 0) return FromSource(vertex_text, fragment_text, false, log);
  const std::string key = Key(vertex_text, fragment_text);
  const std::string path = FileFor(folder, key);
  std::vector<uint8_t> file;
  uint32_t format = 0, size = 0;
  const uint8_t* binary = nullptr;
  // binary points into file, so the vector must stay alive and unchanged until glProgramBinary has
  // taken the data.
  if (ReadWhole(path, &file) && Parse(file, key, &format, &binary, &size)) {
    GLuint program = glCreateProgram();
    glProgramBinary(program, format, binary, static_cast<GLsizei>(size));
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // A format or binary the driver no longer takes is an error to clear, not to report.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (ok) {
      if (origin) *origin = GLProgramOrigin::kFromCache;
      return program;
    }
    // The refused program is dropped and control goes on to the compile below, whose Write
    // replaces the stale file.
    glDeleteProgram(program);
  }
  const GLuint program = FromSource(vertex_text, fragment_text, true, log);
  if (program) Write(folder, path, key, program);
  return program;
}

GLuint GL_LinkProgram(const char* vertex_text, const char* fragment_text, std::string* log) {
  return GL_LinkProgramIn(GL_ProgramCacheFolder(), vertex_text, fragment_text, log);
}

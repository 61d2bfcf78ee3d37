// The files of linked GL programs: a program linked once is loaded from its
// file by the next run, every damaged or foreign file is compiled afresh and
// replaced, a full folder is emptied, and the device draws the same from
// cached programs.
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/D3DState.h"
#include "Host/GL/GLProgramCache.h"
#include "Host/SDL/SDLHost.h"
#include "OffscreenGL.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVertex = "#version 330 core\nlayout(location = 0) in vec3 a_position;\n"
                                "void main() { gl_Position = vec4(a_position, 1.0); }\n";
constexpr const char* kFragment = "#version 330 core\nuniform vec4 u_colour;\nout vec4 o_colour;\n"
                                  "void main() { o_colour = u_colour; }\n";

std::vector<char> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const fs::path& p, const std::vector<char>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<fs::path> ProgramFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".glprog") files.push_back(e.path());
  return files;
}

class GLProgramCacheTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 16, kH = 16;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    original_xdg_ = xdg ? xdg : "";
    std::string folder = (fs::temp_directory_path() / "tindral-programs-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    root_ = folder;
    folder_ = root_ / "tindral" / "gl-programs";
    Open();
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) GTEST_SKIP() << "the driver offers no program binaries";
  }
  void TearDown() override {
    Close();
    setenv("XDG_CACHE_HOME", original_xdg_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void Open() {
    ASSERT_TRUE(OpenOffscreenDevice(kW, kH, &host_, &device_));
  }
  void Close() {
    device_.reset();
    host_.reset();
  }
  // Links the test's texts through the folder; the program is checked to be one
  // that works (its uniform is there) and deleted.
  GLProgramOrigin Link() {
    std::string log;
    GLProgramOrigin origin = GLProgramOrigin::kCompiled;
    const GLuint program = GL_LinkProgramIn(folder_.string(), kVertex, kFragment, &log, &origin);
    EXPECT_NE(program, 0u) << log;
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_GE(glGetUniformLocation(program, "u_colour"), 0);
    glDeleteProgram(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return origin;
  }

  fs::path root_, folder_;
  std::string original_xdg_;
  std::unique_ptr<IDisplayHost> host_;
  std::unique_ptr<IGraphicsDevice> device_;
};

TEST_F(GLProgramCacheTest, AProgramLinkedOnceComesFromItsFileNextTime) {
  EXPECT_EQ(Link(), GLProgramOrigin::kCompiled);
  ASSERT_EQ(ProgramFiles(folder_).size(), 1u);
  // A new context, as a new run has.
  Close();
  Open();
  EXPECT_EQ(Link(), GLProgramOrigin::kFromCache);
  // Other texts are another file.
  std::string log;
  GLProgramOrigin origin = GLProgramOrigin::kFromCache;
  const std::string other = std::string(kFragment) + "// another\n";
  const GLuint program = GL_LinkProgramIn(folder_.string(), kVertex, other.c_str(), &log, &origin);
  EXPECT_NE(program, 0u) << log;
  glDeleteProgram(program);
  EXPECT_EQ(origin, GLProgramOrigin::kCompiled);
  EXPECT_EQ(ProgramFiles(folder_).size(), 2u);
}

// Every damage to a file: the program is compiled from its texts, works, and
// the file is written anew, so that the next link takes it again.
TEST_F(GLProgramCacheTest, ADamagedOrForeignFileIsCompiledAfreshAndReplaced) {
  struct Case {
    const char* name;
    std::function<void(std::vector<char>*)> damage;
  } const cases[] = {
      {"empty", [](std::vector<char>* f) { f->clear(); }},
      {"cut in the header", [](std::vector<char>* f) { f->resize(20); }},
      {"cut in the binary", [](std::vector<char>* f) { f->pop_back(); }},
      {"longer", [](std::vector<char>* f) { f->push_back(0); }},
      {"another magic", [](std::vector<char>* f) { (*f)[0] ^= 0x20; }},
      {"another version", [](std::vector<char>* f) { (*f)[8] += 1; }},
      // A format the driver does not know: it refuses the binary.
      {"another format", [](std::vector<char>* f) { std::memcpy(f->data() + 12, "\xAD\xDE\x00\x00", 4); }},
      {"a key size past the file", [](std::vector<char>* f) { std::memcpy(f->data() + 16, "\xFF\xFF\xFF\x7F", 4); }},
      {"a binary size past the file", [](std::vector<char>* f) { std::memcpy(f->data() + 20, "\xFF\xFF\xFF\xFF", 4); }},
      {"a byte of the key changed", [](std::vector<char>* f) { (*f)[40] ^= 1; }},
      {"a byte of the binary changed", [](std::vector<char>* f) { f->back() ^= 1; }},
  };
  EXPECT_EQ(Link(), GLProgramOrigin::kCompiled);
  const std::vector<fs::path> files = ProgramFiles(folder_);
  ASSERT_EQ(files.size(), 1u);
  const std::vector<char> sound = ReadFile(files[0]);
  // The file: magic, version, format, key size, binary size, checksum; the key; the binary.
  constexpr size_t kSizesAt = 20, kKeyAt = 32;
  ASSERT_GE(sound.size(), kKeyAt);
  uint32_t key_size = 0;
  std::memcpy(&key_size, sound.data() + 16, sizeof key_size);
  ASSERT_LE(kKeyAt + key_size, sound.size());
  for (const Case& c : cases) {
    std::vector<char> damaged = sound;
    c.damage(&damaged);
    WriteFile(files[0], damaged);
    EXPECT_EQ(Link(), GLProgramOrigin::kCompiled) << c.name;
    // A new link's binary need not be the same bytes (it is when the driver's
    // own shader cache gave it), but the header's start and the key are.
    const std::vector<char> replaced = ReadFile(files[0]);
    ASSERT_GE(replaced.size(), kKeyAt + key_size) << c.name;
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + kSizesAt, replaced.begin())) << c.name;
    EXPECT_TRUE(std::equal(sound.begin() + kKeyAt, sound.begin() + kKeyAt + key_size, replaced.begin() + kKeyAt))
        << c.name;
    EXPECT_EQ(Link(), GLProgramOrigin::kFromCache) << c.name;
  }
  // What a file of the same name that is no file holds is left alone.
  fs::remove(files[0]);
  fs::create_directory(files[0]);
  EXPECT_EQ(Link(), GLProgramOrigin::kCompiled);
  EXPECT_TRUE(fs::is_directory(files[0]));
}

TEST_F(GLProgramCacheTest, AFullFolderIsEmptiedOfProgramsBeforeTheNextIsWritten) {
  fs::create_directories(folder_);
  for (int i = 0; i < 256; ++i) WriteFile(folder_ / ("old" + std::to_string(i) + ".glprog"), {'x'});
  WriteFile(folder_ / "notes.txt", {'n'});
  EXPECT_EQ(Link(), GLProgramOrigin::kCompiled);
  const std::vector<fs::path> files = ProgramFiles(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("old", 0), std::string::npos);
  EXPECT_TRUE(fs::exists(folder_ / "notes.txt"));
}

TEST_F(GLProgramCacheTest, NoFolderMeansNoFiles) {
  std::string log;
  GLProgramOrigin origin = GLProgramOrigin::kFromCache;
  for (int i = 0; i < 2; ++i) {
    const GLuint program = GL_LinkProgramIn("", kVertex, kFragment, &log, &origin);
    EXPECT_NE(program, 0u) << log;
    glDeleteProgram(program);
    EXPECT_EQ(origin, GLProgramOrigin::kCompiled);
  }
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(GLProgramCacheTest, TextsThatDoNotCompileGiveTheDriversLogAndNoFile) {
  std::string log;
  EXPECT_EQ(GL_LinkProgramIn(folder_.string(), kVertex, "#version 330 core\nvoid main() { nonsense; }\n", &log), 0u);
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(ProgramFiles(folder_).empty());
}

// The device's programs come from the files on its second opening and draw the same.
TEST_F(GLProgramCacheTest, TheDeviceDrawsTheSameWithProgramsFromTheFiles) {
  setenv("XDG_CACHE_HOME", root_.c_str(), 1);
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  auto draw = [this] {
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetRenderState(D3DRS_CULLMODE, 1);
    device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    // A quad over the left half in clip space, in the original's BGRA order.
    const Vertex v[4] = {{-1, 1, 0, 0xFF2040C0u}, {0, 1, 0, 0xFF2040C0u}, {-1, -1, 0, 0xFF2040C0u},
                         {0, -1, 0, 0xFF2040C0u}};
    EXPECT_EQ(device_->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(Vertex), kFvfXYZ | kFvfDiffuse), kDeviceOk);
    std::vector<uint8_t> pixels;
    EXPECT_EQ(device_->ReadPixels(device_->BackBuffer(), 0, 0, kW, kH, &pixels), kDeviceOk);
    return pixels;
  };
  const std::vector<uint8_t> first = draw();
  const size_t files = ProgramFiles(folder_).size();
  EXPECT_GE(files, 1u);
  Close();
  Open();
  const std::vector<uint8_t> second = draw();
  EXPECT_EQ(ProgramFiles(folder_).size(), files);
  ASSERT_EQ(first.size(), size_t{kW} * kH * 4);
  EXPECT_EQ(first, second);
  // Left half the quad's colour, right half the clear colour (bytes B, G, R, A).
  const uint8_t* left = &second[(kH / 2 * kW + 2) * 4];
  const uint8_t* right = &second[(kH / 2 * kW + kW - 2) * 4];
  EXPECT_EQ(std::vector<uint8_t>(left, left + 4), (std::vector<uint8_t>{0xC0, 0x40, 0x20, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(right, right + 4), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xFF}));
}

TEST(GLProgramCacheFolder, FollowsTheCacheHomeElseTheHomeFolder) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  } const cases[] = {
      {"/c", "/h", "/c/tindral/gl-programs"},
      {"relative", "/h", "/h/.cache/tindral/gl-programs"},  // a relative one is ignored
      {nullptr, "/h", "/h/.cache/tindral/gl-programs"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    c.xdg ? setenv("XDG_CACHE_HOME", c.xdg, 1) : unsetenv("XDG_CACHE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(GL_ProgramCacheFolder(), c.folder) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
  xdg ? setenv("XDG_CACHE_HOME", saved_xdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace

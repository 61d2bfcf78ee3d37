// The runner executable with byte code from a container: string constants and
// string operations print what the same program prints as script text; a
// fatal error in a called script reports its line and call stack from the
// debug-info file and ends the process with 255, as one in script text does,
// with and without the error dialog, on the offscreen driver and on a real
// (Xvfb) window; there the clipboard round-trips through SDL too.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/VMCode.h"
#include "Runner/StartUp.h"
#include "TestUtil.h"
#include "Variable/Variable.h"
#include "libcontainer/ContainerWriter.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + Escaped(text) + "\""; }

// One code entry compiled here from script text. `calls` renames built-in
// calls in the links: the compiler here knows no scripts, so a script call is
// written as a call of a built-in with the same arguments.
struct EntrySource {
  std::string name;
  std::string text;
  std::map<std::string, std::string> calls;
};

struct Occurrence {
  size_t code;
  uint32_t at;
};

// A byte-code container and its debug-info file, as a compiler would write them.
struct ByteCodeGame {
  std::string json_code;  // "CODE", "VARI", "FUNC" and "STRG" members
  std::vector<uint8_t> debug_info;
};

// The words' offsets and sizes: bit 30 marks an operand, its size by the type's low bits.
constexpr uint32_t kOperandWords[16] = {2, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void U32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Patch(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The debug-info file: STRG (the source texts), DBGI ({count, words} per entry)
// and SCPT ({offset of the source text} per entry).
std::vector<uint8_t> DebugInfoFile(const std::vector<std::string>& sources,
                                   const std::vector<std::vector<uint32_t>>& words) {
  std::vector<uint8_t> f = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  const size_t n = sources.size();
  auto begin = [&](const char* tag) {
    f.insert(f.end(), tag, tag + 4);
    U32(&f, 0);
    return f.size();
  };
  auto end = [&](size_t start) { Patch(&f, start - 4, static_cast<uint32_t>(f.size() - start)); };
  size_t at = begin("STRG");
  U32(&f, static_cast<uint32_t>(n));
  const size_t slots = f.size();
  for (size_t i = 0; i < n; ++i) U32(&f, 0);
  std::vector<uint32_t> texts;
  for (size_t i = 0; i < n; ++i) {
    Patch(&f, slots + 4 * i, static_cast<uint32_t>(f.size()));
    U32(&f, static_cast<uint32_t>(sources[i].size()));
    texts.push_back(static_cast<uint32_t>(f.size()));
    f.insert(f.end(), sources[i].begin(), sources[i].end());
    f.push_back(0);
    while (f.size() % 4) f.push_back(0);
  }
  end(at);
  at = begin("DBGI");
  U32(&f, static_cast<uint32_t>(n));
  const size_t dslots = f.size();
  for (size_t i = 0; i < n; ++i) U32(&f, 0);
  for (size_t i = 0; i < n; ++i) {
    Patch(&f, dslots + 4 * i, static_cast<uint32_t>(f.size()));
    U32(&f, static_cast<uint32_t>(words[i].size()));
    for (uint32_t w : words[i]) U32(&f, w);
  }
  end(at);
  at = begin("SCPT");
  U32(&f, static_cast<uint32_t>(n));
  const size_t sslots = f.size();
  for (size_t i = 0; i < n; ++i) U32(&f, 0);
  for (size_t i = 0; i < n; ++i) {
    Patch(&f, sslots + 4 * i, static_cast<uint32_t>(f.size()));
    U32(&f, texts[i]);
  }
  end(at);
  Patch(&f, 4, static_cast<uint32_t>(f.size() - 8));
  return f;
}

// Compiles the entries with the runner's own compiler and writes what a
// container holds of them: the words with their operands linked by name
// (variables and functions) and their `.s` operands naming the string chunk.
::testing::AssertionResult CompileEntries(const std::vector<EntrySource>& entries, ByteCodeGame* out) {
  Runner_DeclareServices(Services_AllOptional());
  Console_SetEcho(false);
  if (!Runner_Init()) return ::testing::AssertionFailure() << "the runner did not start in process";
  InitTDLFunctions();
  Console_SetEcho(true);
  std::vector<std::string> strings, sources;
  std::vector<std::vector<uint32_t>> debug;
  std::map<std::string, std::vector<Occurrence>> variables, functions;
  std::string code_json;
  for (size_t e = 0; e < entries.size(); ++e) {
    CCode code(entries[e].text.c_str(), false);
    if (!code.Compile(entries[e].name.c_str()) || code.code == nullptr || code.debug == nullptr)
      return ::testing::AssertionFailure() << entries[e].name << ": " << Code_LastErrorText();
    std::vector<uint32_t> words(code.code->data, code.code->data + code.code->size / 4);
    const auto base = static_cast<uint32_t>(strings.size());
    strings.insert(strings.end(), code.vm_strings.begin(), code.vm_strings.end());
    for (size_t pc = 0; pc < words.size();) {
      const uint32_t word = words[pc];
      const uint8_t op = VM_Op(word), type = VM_TypeByte(word);
      const uint32_t operand = VM_HasOperand(word) ? kOperandWords[type & 0xF] : 0;
      const auto at = static_cast<uint32_t>(pc * 4);
      if (operand != 0 && pc + 1 < words.size()) {
        if (op == VM_POP || op == VM_POPLOC || op == VM_PUSHLOC || VM_IsElementWord(word) ||
            (op == VM_PUSH && (type & 0xF) == VMT_VAR)) {
          variables[Code_Variable_Name(static_cast<int32_t>(words[pc + 1] & kVMVarIdMask))].push_back({e, at});
        } else if (op == VM_CALL) {
          // What the generator marks of a result's use is its own, no part of a container's words.
          words[pc] &= ~(kVMCallResultKnown | kVMCallResultReturned);
          std::string name = Function_Entry(static_cast<int32_t>(words[pc + 1]))->name;
          auto renamed = entries[e].calls.find(name);
          if (renamed != entries[e].calls.end()) name = renamed->second;
          functions[name].push_back({e, at});
        } else if ((type & 0xF) == VMT_STRING) {
          words[pc + 1] += base;
        }
      }
      pc += 1 + operand;
    }
    char hex[16];
    std::string bytes;
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", (w >> (8 * i)) & 0xFF);
        bytes += hex;
      }
    code_json += std::string(e ? ", " : "") + "{\"name\": " + Quoted(entries[e].name) +
                 ", \"bytecode\": {\"hex\": \"" + bytes + "\"}}";
    std::string source = entries[e].text;
    for (const auto& [from, to] : entries[e].calls)
      for (size_t p = source.find(from + "("); p != std::string::npos; p = source.find(from + "(", p + to.size()))
        source.replace(p, from.size(), to);
    sources.push_back(source);
    debug.emplace_back(code.debug->data, code.debug->data + code.debug->size / 4);
  }
  auto links = [](const std::map<std::string, std::vector<Occurrence>>& table) {
    std::string json;
    for (const auto& [name, list] : table) {
      json += std::string(json.empty() ? "" : ", ") + "{\"name\": " + Quoted(name) + ", \"occurrences\": [";
      for (size_t i = 0; i < list.size(); ++i)
        json += std::string(i ? ", " : "") + "{\"code\": " + std::to_string(list[i].code) +
                ", \"at\": " + std::to_string(list[i].at) + "}";
      json += "]}";
    }
    return json;
  };
  std::string strg;
  for (const std::string& s : strings) strg += std::string(strg.empty() ? "" : ", ") + Quoted(s);
  out->json_code = "\"CODE\": [" + code_json + "], \"VARI\": [" + links(variables) + "], \"FUNC\": [" +
                   links(functions) + "], \"STRG\": [" + strg + "]";
  out->debug_info = DebugInfoFile(sources, debug);
  return ::testing::AssertionSuccess();
}

// A game of one room with one instance of objMain, whose create event is code
// entry 0 and, when given, whose step event is entry `step`; scripts by entry.
std::string GameJson(const std::string& members, const std::vector<std::pair<std::string, int>>& scripts = {},
                     int step = -1) {
  std::string events = "\"create\": [{\"sub\": 0, \"code\": 0}]";
  if (step >= 0) events += ", \"step\": [{\"sub\": 0, \"code\": " + std::to_string(step) + "}]";
  std::string scpt;
  for (const auto& [name, code] : scripts)
    scpt += std::string(scpt.empty() ? "" : ", ") + "{\"name\": " + Quoted(name) +
            ", \"code\": " + std::to_string(code) + "}";
  return std::string("{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, "
                     "\"window_height\": 48}, ") +
         (scpt.empty() ? "" : "\"SCPT\": [" + scpt + "], ") + "\"OBJT\": [{\"name\": \"objMain\", \"events\": {" +
         events + "}}], \"ROOM\": [{\"name\": \"roomOnly\", \"speed\": 60, \"instances\": "
                  "[{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], " +
         members + "}";
}

void WriteWiringContainer(const std::string& path, const std::string& json) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error << "\n" << json;
  testutil::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Runs a program to its end (a minute at most) and gives its output; *status its exit code.
std::string RunToEnd(const std::string& command, int* status) {
  return testutil::RunCommand("timeout -k 5 60 " + command + " 2>&1", status);
}

std::string RunnerPath() { return testutil::ShellQuote(testutil::BuildDir() + "/runner"); }

const char* kJoinText =
    "var s, n;\n"
    "s = \"Tin\";\n"
    "s += \"dral\";\n"
    "n = string_length(s);\n"
    "show_debug_message(\"joined: \" + s + \" has \" + string(n) + \" letters, \" + string_upper(\"ok\"));\n";

TEST(ByteCodeContainer, StringConstantsAndOperationsPrintAsScriptTextDoes) {
  testutil::TempDir dir;
  ByteCodeGame game;
  ASSERT_TRUE(CompileEntries({{"gml_Object_objMain_Create_0", kJoinText, {}},
                              {"gml_Object_objMain_Step_0", "game_end();\n", {}}},
                             &game));
  const std::string file = dir.File("game.win");
  WriteWiringContainer(file, GameJson(game.json_code, {}, 1));
  int status = -1;
  const std::string out = RunToEnd(RunnerPath() + " -game " + testutil::ShellQuote(file), &status);
  EXPECT_EQ(status, 0) << out;
  const std::string expected = "joined: Tindral has 7 letters, OK\n";
  EXPECT_NE(out.find(expected), std::string::npos) << out;

  testutil::WriteFile(dir.File("join.gml"), kJoinText);
  const std::string text = RunToEnd(testutil::ShellQuote(testutil::BuildDir() + "/scriptrun") + " --vm " +
                                   testutil::ShellQuote(dir.File("join.gml")),
                               &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_EQ(text, expected);
}

// The entries of a fatal error two calls deep: the create event sets a
// variable of its instance and a global and calls the script, whose third line subtracts
// a string.
const std::vector<EntrySource> kFatalEntries = {
    {"gml_Object_objMain_Create_0",
     "var v;\nv = 5;\nhp = 3;\nglobal.level = 9;\nshow_debug_message(\"calling\");\nabs(v);\n",
     {{"abs", "scrInner"}}},
    {"gml_Script_scrInner", "var w;\nw = argument0;\nw = w - \"x\";\n", {}},
};

const char* kFatalText = "var a;\na = 1;\nshow_debug_message(\"calling\");\na = a - \"x\";\n";

TEST(ByteCodeContainer, FatalErrorReportsLineAndCallStackAndExits255) {
  testutil::TempDir dir;
  ByteCodeGame game;
  ASSERT_TRUE(CompileEntries(kFatalEntries, &game));
  WriteWiringContainer(dir.File("game.win"), GameJson(game.json_code, {{"scrInner", 1}}));
  testutil::WriteFile(dir.File("game.jxdebug"), std::string(game.debug_info.begin(), game.debug_info.end()));
  int status = -1;
  const std::string out = RunToEnd(RunnerPath() + " -game " + testutil::ShellQuote(dir.File("game.win")), &status);
  EXPECT_EQ(status, 255) << out;
  for (const char* line : {"calling\n", "FATAL ERROR in\naction number 1\nof Create Event\nfor object objMain:",
                           " at gml_Script_scrInner (line 3) - w = w - \"x\";\n",
                           "stack frame is\ngml_Script_scrInner (line 3)\n",
                           "called from - gml_Object_objMain_Create_0 (line 6) - scrInner(v);\n",
                           "Local Variables : \nw(", "Self Variables : \nhp(", ") = 3\n",
                           "Global Variables : \nlevel(", ") = 9\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
  }
  EXPECT_EQ(out.find("Couldn't find current GLX or EGL context"), std::string::npos) << out;
}

// Script text and byte code, with the dialog (headless: Abort) and without.
TEST(FatalExit, EndsWith255OnTheOffscreenDriver) {
  testutil::TempDir dir;
  ByteCodeGame game;
  ASSERT_TRUE(CompileEntries(kFatalEntries, &game));
  WriteWiringContainer(dir.File("bytecode.win"), GameJson(game.json_code, {{"scrInner", 1}}));
  WriteWiringContainer(dir.File("text.win"), "{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, "
                                       "\"window_height\": 48}, \"OBJT\": [{\"name\": \"objMain\", \"events\": "
                                       "{\"create\": [{\"sub\": 0, \"text\": " +
                                           Quoted(kFatalText) +
                                           "}]}}], \"ROOM\": [{\"name\": \"roomOnly\", \"speed\": 60, "
                                           "\"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], "
                                           "\"CODE\": null, \"VARI\": null, \"FUNC\": null}");
  for (const char* game_file : {"bytecode.win", "text.win"}) {
    for (const char* option : {"", "-noerrors "}) {
      const std::string what = std::string(option) + game_file;
      int status = -1;
      const std::string out =
          RunToEnd("env SDL_VIDEODRIVER=offscreen " + RunnerPath() + " " + option + "-game " +
                  testutil::ShellQuote(dir.File(game_file)),
              &status);
      EXPECT_EQ(status, 255) << what << "\n" << out;
      EXPECT_NE(out.find("calling\n"), std::string::npos) << what << "\n" << out;
      EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos) << what << "\n" << out;
      EXPECT_EQ(out.find("Couldn't find current GLX or EGL context"), std::string::npos) << what << "\n" << out;
    }
  }
}

// A -debug run's key file and the run's temporary folder go with the run,
// whether it ends normally or through the fatal exit (which skips the exit's
// handlers).
TEST(RunFiles, KeyFileAndTemporaryFolderGoHoweverTheRunEnds) {
  struct Case {
    const char* name;
    const char* create;
    int status;
  };
  const Case kCases[] = {
      {"end", "show_debug_message(\"going\");\ngame_end();\n", 0},
      {"fatal", "show_debug_message(\"going\");\nvar a;\na = 1;\na = a - \"x\";\n", 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string keys = dir.File("keys");
    ASSERT_EQ(mkdir(keys.c_str(), 0700), 0);
    const std::string temp = dir.File("tmp");
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    const std::string file = dir.File(std::string(c.name) + ".win");
    WriteWiringContainer(
        file, "{\"GEN8\": {\"debug_flags\": 0, \"room_order\": [0], \"window_width\": 64, \"window_height\": 48}, "
              "\"OBJT\": [{\"name\": \"objMain\", \"events\": {\"create\": [{\"sub\": 0, \"text\": " +
                  Quoted(c.create) +
                  "}]}}], \"ROOM\": [{\"name\": \"roomOnly\", \"speed\": 60, "
                  "\"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], "
                  "\"CODE\": null, \"VARI\": null, \"FUNC\": null}");
    int status = -1;
    const std::string out = RunToEnd("env SDL_VIDEODRIVER=offscreen TINDRAL_DEBUGGER_PORT=0 XDG_RUNTIME_DIR=" +
                                         testutil::ShellQuote(keys) + " TMPDIR=" + testutil::ShellQuote(temp) + " " +
                                         RunnerPath() + " -debug -game " + testutil::ShellQuote(file),
                                     &status);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_NE(out.find("going\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Debugger key in " + keys + "/tindral-debug-"), std::string::npos) << out;
    for (const std::string& folder : {keys, temp}) {
      std::vector<std::string> left;
      if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
          if (e->d_name[0] != '.') left.push_back(e->d_name);
        closedir(d);
      }
      EXPECT_TRUE(left.empty()) << folder << ": " << left.front() << "\n" << out;
    }
  }
}

// The runner draws a motion grid, a shown virtual key and the highscore table
// in a room of the window's size, saves the screen and ends; Pillow reads the
// capture back.
TEST(WiredDrawing, GridKeyAndHighscoreTableReachTheCapture) {
  testutil::TempDir dir;
  const char* create =
      "grid = mp_grid_create(0, 0, 2, 2, 8, 8); mp_grid_add_cell(grid, 1, 0);\n"
      "key = virtual_key_add(40, 30, 10, 10, 65); virtual_key_show(key); frames = 0;\n";
  const char* step = "frames += 1; if (frames == 3) { screen_save(\"shot.png\"); game_end(); }\n";
  const char* draw = "mp_grid_draw(grid); draw_set_colour(c_white); draw_highscore(0, 20, 38, 48);\n";
  WriteWiringContainer(dir.File("draw.win"),
                 std::string("{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, "
                             "\"window_height\": 48}, \"OBJT\": [{\"name\": \"objMain\", \"events\": {"
                             "\"create\": [{\"sub\": 0, \"text\": ") +
                     Quoted(create) + "}], \"step\": [{\"sub\": 0, \"text\": " + Quoted(step) +
                     "}], \"draw\": [{\"sub\": 0, \"text\": " + Quoted(draw) +
                     "}]}}], \"ROOM\": [{\"name\": \"roomOnly\", \"width\": 64, \"height\": 48, "
                     "\"speed\": 60, \"colour\": 0, \"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, "
                     "\"id\": 100001}]}], \"CODE\": null, \"VARI\": null, \"FUNC\": null}");
  int status = -1;
  const std::string out = RunToEnd("env SDL_VIDEODRIVER=offscreen XDG_DATA_HOME=" + testutil::ShellQuote(dir.path()) +
                                       " " + RunnerPath() + " -game " + testutil::ShellQuote(dir.File("draw.win")),
                                   &status);
  ASSERT_EQ(status, 0) << out;
  const std::string shot = dir.File("game/shot.png");
  ASSERT_FALSE(testutil::ReadFile(shot).empty()) << out;
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
      "for p in ((4, 4), (12, 4), (45, 35), (30, 10)):\n    print(*im.getpixel(p))\n"
      "print(sum(im.getpixel((x, y)) != (0, 0, 0) for x in range(38) for y in range(20, 48)) > 50)\n";
  const std::string pixels =
      testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(script) + " " + testutil::ShellQuote(shot),
                           &status);
  ASSERT_EQ(status, 0) << pixels;
  EXPECT_EQ(pixels,
            "0 128 0\n"       // a free cell of the grid
            "255 0 0\n"       // its blocked cell
            "255 255 255\n"   // the shown key
            "0 0 0\n"         // nothing drawn there
            "True\n");        // the table's names and scores
}

// ---- A real window (Xvfb) ----

// Starts an X server on a free display (it writes the number to fd 3), runs
// the command on it and stops the server.
constexpr const char* kOnXvfb =
    "d=\"$1\"; shift\n"
    "Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>\"$d/display\" 2>\"$d/xvfb.log\" &\n"
    "x=$!\n"
    "trap 'kill $x 2>/dev/null' EXIT\n"
    "trap 'exit 124' TERM INT\n"
    "for i in $(seq 300); do [ -s \"$d/display\" ] && break; sleep 0.1; done\n"
    "DISPLAY=\":$(cat \"$d/display\")\" \"$@\"\n";

// The runner on a fresh X server, without the offscreen driver the tests set.
std::string RunOnXvfb(const std::string& arguments, int* status) {
  testutil::TempDir x;
  testutil::WriteFile(x.File("on-xvfb.sh"), kOnXvfb);
  return RunToEnd("env -u SDL_VIDEODRIVER sh " + testutil::ShellQuote(x.File("on-xvfb.sh")) + " " +
                      testutil::ShellQuote(x.path()) + " " + RunnerPath() + " " + arguments,
                  status);
}

TEST(RealWindow, FatalErrorEndsWith255) {
  if (!testutil::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb, see scripts/setup.sh)";
  testutil::TempDir dir;
  WriteWiringContainer(dir.File("text.win"), "{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, "
                                       "\"window_height\": 48}, \"OBJT\": [{\"name\": \"objMain\", \"events\": "
                                       "{\"create\": [{\"sub\": 0, \"text\": " +
                                           Quoted(kFatalText) +
                                           "}]}}], \"ROOM\": [{\"name\": \"roomOnly\", \"speed\": 60, "
                                           "\"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], "
                                           "\"CODE\": null, \"VARI\": null, \"FUNC\": null}");
  int status = -1;
  // Without -noerrors the dialog would wait on the screen for a click.
  const std::string out = RunOnXvfb("-noerrors -game " + testutil::ShellQuote(dir.File("text.win")), &status);
  EXPECT_EQ(status, 255) << out;
  EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos) << out;
  EXPECT_EQ(out.find("Couldn't find current GLX or EGL context"), std::string::npos) << out;
}

TEST(RealWindow, ClipboardRoundTripsAndTheWindowHasAHandle) {
  if (!testutil::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb, see scripts/setup.sh)";
  testutil::TempDir dir;
  const char* text =
      "clipboard_set_text(\"wired clip\");\n"
      "show_debug_message(\"clip=\" + clipboard_get_text() + \" has=\" + string(clipboard_has_text()));\n"
      "show_debug_message(\"handle=\" + string(window_handle() != 0));\n"
      "game_end();\n";
  WriteWiringContainer(dir.File("clip.win"), "{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, "
                                       "\"window_height\": 48}, \"OBJT\": [{\"name\": \"objMain\", \"events\": "
                                       "{\"create\": [{\"sub\": 0, \"text\": " +
                                           Quoted(text) +
                                           "}]}}], \"ROOM\": [{\"name\": \"roomOnly\", \"speed\": 60, "
                                           "\"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], "
                                           "\"CODE\": null, \"VARI\": null, \"FUNC\": null}");
  int status = -1;
  const std::string out = RunOnXvfb("-game " + testutil::ShellQuote(dir.File("clip.win")), &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("clip=wired clip has=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("handle=1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("the clipboard is kept inside the game"), std::string::npos) << out;
}

}  // namespace

// An aborting run-time error raised where the run goes on to the end of its
// frame (a missing room, events performed too deep, an argument the call did
// not pass) ends the process with 255, as a fatal exit does; by each executor.
TEST(AbortingError, EndsTheRunWith255) {
  struct Case {
    const char* name;
    const char* create;
    const char* report;
  };
  const Case kCases[] = {
      {"missing room", "show_debug_message(\"going\");\nroom_goto(999);\n", "Unexisting room number: 999"},
      {"perform depth", "show_debug_message(\"going\");\nevent_perform(ev_create, 0);\n",
       "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"},
      {"argument", "show_debug_message(\"going\");\nscrTwo(1);\n",
       "illegal access of argument, argument is not provided to script"},
  };
  testutil::TempDir dir;
  for (const Case& c : kCases) {
    const std::string file = dir.File(std::string(c.name).substr(0, 4) + ".win");
    WriteWiringContainer(
        file, "{\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, \"window_height\": 48}, "
              "\"SCPT\": [{\"name\": \"scrTwo\", \"text\": \"show_debug_message(argument[2]);\"}], "
              "\"OBJT\": [{\"name\": \"objMain\", \"events\": {\"create\": [{\"sub\": 0, \"text\": " +
                  Quoted(c.create) +
                  "}]}}], \"ROOM\": [{\"name\": \"roomOnly\", \"speed\": 60, "
                  "\"instances\": [{\"x\": 0, \"y\": 0, \"object\": 0, \"id\": 100001}]}], "
                  "\"CODE\": null, \"VARI\": null, \"FUNC\": null}");
    for (const char* option : {"", "-oldexec ", "-noerrors "}) {
      const std::string what = std::string(c.name) + " " + option;
      int status = -1;
      const std::string out = testutil::RunCommand("timeout -k 10 120 env SDL_VIDEODRIVER=offscreen " + RunnerPath() +
                                                       " " + option + "-game " + testutil::ShellQuote(file) + " 2>&1",
                                                   &status);
      EXPECT_EQ(status, 255) << what << "\n" << out;
      EXPECT_NE(out.find("going\n"), std::string::npos) << what << "\n" << out;
      EXPECT_NE(out.find(c.report), std::string::npos) << what << "\n" << out;
    }
  }
  // The tool that runs script text, on the tree and on the VM.
  testutil::WriteFile(dir.File("main.gml"), "show_debug_message(\"going\");\ntwo(1);\nshow_debug_message(\"on\");\n");
  testutil::WriteFile(dir.File("two.gml"), "show_debug_message(argument[2]);\n");
  for (const char* mode : {"--tree", "--vm", "--plain"}) {
    int status = -1;
    const std::string out =
        testutil::RunCommand("timeout -k 10 120 " + testutil::ShellQuote(testutil::BuildDir() + "/scriptrun") + " " +
                                 mode + " " + testutil::ShellQuote(dir.File("main.gml")) + " " +
                                 testutil::ShellQuote(dir.File("two.gml")) + " 2>&1",
                             &status);
    EXPECT_EQ(status, 255) << mode << "\n" << out;
    EXPECT_NE(out.find("illegal access of argument, argument is not provided to script"), std::string::npos)
        << mode << "\n" << out;
  }
}

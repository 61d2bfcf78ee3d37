/*
 * Turns the command line into process flags, log files and a game file name. Two routes end in
 * ApplyToken: Runner_ParseArguments walks ready-made tokens, while Runner_ParseCommandLine cuts
 * one line up with CommandLine_NextToken. Both pass a callback that fetches the next token, so an
 * option's argument is consumed in the same pass. Options take effect in the order given, and the
 * area, its copy and the token buffer are shared state that later calls overwrite.
 */
#include "Runner/CommandLine.h"

#include <cstring>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/ProcessReset.h"
#include "Services/Physics.h"

// The area's initialiser repeats this text, so change both together; otherwise
// CommandLine_ResetArea would put back something other than the starting contents.
const char kCommandLineMarker[] = "jexogames_command_line_array_starts_here_No_Really!!__It DOES!!";

namespace {

struct CommandLineState {
  char area[kCommandLineAreaSize] = "jexogames_command_line_array_starts_here_No_Really!!__It DOES!!";
  std::string area_copy;
  char token[kTokenBufferSize] = "";
};
CommandLineState g_commandLineState;

// Bytes 0..32 and 128..255: 32 or less when read as a signed character.
bool IsSeparator(unsigned char c) { return static_cast<signed char>(c) <= 32; }

// An empty argument needs quotes or it would vanish from the joined line. Bytes from 128 up count
// as separators too, so a name with UTF-8 accents is quoted as well.
bool NeedsQuotes(const std::string& arg) {
  if (arg.empty()) return true;
  for (unsigned char c : arg) {
    if (IsSeparator(c) || c == '"') return true;
  }
  return false;
}

// Options that take no argument.
struct SimpleOption {
  const char* name;
  void (*apply)();
};

// Has no effect once the game file is known, so order matters: "-debug -game x" turns debug mode
// on, "-game x -debug" does not.
void ApplyDebug() {
  if (Flags_GameFileKnown()) return;
  Runner_EnableDebugMode();
  Flags_Process().debugger_link = 1;
}

const SimpleOption kSimpleOptions[] = {
    {"-debug", ApplyDebug},
    {"-trace", [] { Flags_Process().trace = 1; }},
    {"-ext", [] { Flags_Process().skip_extension_calls = 1; }},
    {"-noerrors",
     [] {
       Error_State().dialog_enabled = false;
       Flags_Process().no_error_dialog = 1;
     }},
    {"-oldexec", [] { Flags_Process().use_vm = 0; }},
    {"-noaudio", [] { Flags_Process().no_audio = 1; }},
    {"-inawindow", [] { Flags_Process().in_window = 1; }},
    {"-steam", [] { Flags_Process().steam = 1; }},
    {"-software", [] { Flags_Process().software_vertex = 1; }},
    {"-intel",
     [] {
       Flags_Process().intel_clear_quads = 1;
       Flags_Process().intel_flush = 1;
     }},
    {"-vanillaGFX", [] { Flags_Process().no_adapter_detection = 1; }},
};

// Options followed by one argument.
struct ArgumentOption {
  const char* name;
  void (*apply)(const std::string& argument);
};

const ArgumentOption kArgumentOptions[] = {
    {"-game",
     [](const std::string& arg) {
       // The first known game file stays; a later "-game" still uses up its argument.
       if (!Flags_GameFileKnown()) Runner_SetGameFile(arg);
     }},
    {"-record",
     [](const std::string& arg) {
       Flags_Process().record = 1;
       Flags_Process().record_file = arg;
     }},
    {"-playback",
     [](const std::string& arg) {
       Flags_Process().playback = 1;
       Flags_Process().record_file = arg;
     }},
    {"-output",
     [](const std::string& arg) {
       Flags_Process().output_file_given = 1;
       Flags_Process().output_file = arg;
       Console_SetLogFile(false, arg);
     }},
    {"-debugoutput",
     [](const std::string& arg) {
       Flags_Process().debug_output_file_given = 1;
       Flags_Process().debug_output_file = arg;
       Console_SetLogFile(true, arg);
     }},
};

// Applies one token; takes the next token as its argument through `next`
// when the option has one. Unknown tokens are ignored.
template <typename NextFn>
void ApplyToken(const char* token, NextFn next) {
  // Names must match exactly, including case. The callback runs only for a matching option with an
  // argument, so the word after an unknown token is examined as a token of its own.
  for (const SimpleOption& o : kSimpleOptions) {
    if (std::strcmp(token, o.name) == 0) {
      o.apply();
      return;
    }
  }
  for (const ArgumentOption& o : kArgumentOptions) {
    if (std::strcmp(token, o.name) == 0) {
      o.apply(next());
      return;
    }
  }
}

}  // namespace

char* CommandLine_Area() { return g_commandLineState.area; }

void CommandLine_Store(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // Leaves room for the zero byte: a text of 9000 bytes is cut to 8191. Null stores an empty line.
  if (n >= kCommandLineAreaSize) n = kCommandLineAreaSize - 1;
  if (n) std::memcpy(g_commandLineState.area, text, n);
  g_commandLineState.area[n] = '\0';
  g_commandLineState.area_copy.assign(g_commandLineState.area, n);
}

const std::string& CommandLine_Copy() { return g_commandLineState.area_copy; }

void CommandLine_ResetArea() {
  std::memset(g_commandLineState.area, 0, sizeof g_commandLineState.area);
  // The size includes the marker's terminating zero.
  std::memcpy(g_commandLineState.area, kCommandLineMarker, sizeof kCommandLineMarker);
  g_commandLineState.area_copy.clear();
}

TDL_PROCESS_RESET(Runner, 40, CommandLine_ResetArea);

std::string CommandLine_Join(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    std::string arg = argv[i] ? argv[i] : "";
    if (NeedsQuotes(arg)) {
      // A quote cannot be written in this syntax (it toggles quoting): dropped.
      line += '"';
      for (char c : arg) {
        if (c != '"') line += c;
      }
      line += '"';
    } else {
      line += arg;
    }
  }
  return line;
}

// Quotes toggle and are dropped, so blanks inside them belong to the token, and an unclosed quote
// runs to the end of the text. With `-game "my file"`, position 0 gives "-game" and returns 5;
// position 5 gives "my file" and returns 15. Null text or a negative position leaves an empty
// token and the position unchanged.
int32_t CommandLine_NextToken(int32_t position, const char* text) {
  g_commandLineState.token[0] = '\0';
  if (!text || position < 0 || text[position] == '\0') return position;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (p[position] != 0 && IsSeparator(p[position])) ++position;
  size_t length = 0;
  bool quoted = false;
  while (p[position] != 0 && (quoted || !IsSeparator(p[position]))) {
    unsigned char c = p[position++];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (length < kTokenBufferSize - 1) g_commandLineState.token[length++] = static_cast<char>(c);
  }
  g_commandLineState.token[length] = '\0';
  return position;
}

const char* CommandLine_Token() { return g_commandLineState.token; }

RunnerFlags& Runner_Flags() { return Flags_Process(); }

void Runner_ResetFlags() { Flags_Reset(); }

void Runner_ParseCommandLine(const char* text) {
  if (!text) return;
  int32_t position = 0;
  while (text[position] != '\0') {
    position = CommandLine_NextToken(position, text);
    // Copied because fetching an argument overwrites the token buffer. Each call from a nonzero
    // byte advances at least one byte, so the loop ends; trailing blanks give an empty token,
    // which matches no option.
    std::string token = CommandLine_Token();
    ApplyToken(token.c_str(), [&] {
      position = CommandLine_NextToken(position, text);
      return std::string(CommandLine_Token());
    });
  }
}

bool CommandLine_AsksForHelp(const std::vector<std::string>& tokens) {
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token == "-h" || token == "--help") return true;
    // An option's argument is a file name, whatever it looks like.
    for (const ArgumentOption& o : kArgumentOptions) {
      if (token == o.name) {
        // Together with the loop's own step this passes over the argument, so "-game -h" does not
        // ask for help.
        ++i;
        break;
      }
    }
  }
  return false;
}

std::string CommandLine_Usage(const std::string& program) {
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole name.
  // A path ending in a slash leaves nothing, hence the fallback.
  std::string name = program.substr(program.find_last_of('/') + 1);
  if (name.empty()) name = "runner";
  return "usage: " + name +
         " [OPTION]...\n"
         "Plays a game data container: the one named by -game, else data.win beside\n"
         "the program (the game executable carries its own). Other words are ignored.\n"
         "  -game FILE         the container to play\n"
         "  -noaudio           no sound: no audio device is opened\n"
         "  -debug             debug mode\n"
         "  -trace             trace mode\n"
         "  -ext               skip calls into external libraries\n"
         "  -noerrors          no error dialogs\n"
         "  -oldexec           run scripts in the tree interpreter instead of the VM\n"
         "  -inawindow         run in a window\n"
         "  -record FILE       record the input to FILE\n"
         "  -playback FILE     play the input recorded in FILE back\n"
         "  -steam             the Steam flag\n"
         "  -software          software vertex processing\n"
         "  -intel             workarounds for Intel drivers (clears as quads, flushes)\n"
         "  -vanillaGFX        no graphics adapter detection\n"
         "  -output FILE       append the game's output to FILE\n"
         "  -debugoutput FILE  append the runner's log to FILE\n"
         "  -h, --help         this text\n"
         "Exit status: 0 after a normal end, 1 when no game file is found or the game\n"
         "cannot load or start, 255 after a fatal run-time error. Environment:\n"
         "ALSOFT_LOGLEVEL (OpenAL Soft's messages, off unless set), SDL_VIDEODRIVER.\n";
}

void Runner_ParseArguments(const std::vector<std::string>& tokens) {
  size_t i = 0;
  while (i < tokens.size()) {
    const std::string& token = tokens[i++];
    // Advances the same index as the loop, so an argument is not read again as an option. An
    // option at the end of the list gets an empty string.
    ApplyToken(token.c_str(), [&] { return i < tokens.size() ? tokens[i++] : std::string(); });
  }
}

void Runner_EnableDebugMode() {
  Flags_EnableDebugMode();
  Services_Physics().InstallAssertReport();
}

bool Runner_GameFileKnown() { return Flags_GameFileKnown(); }

const std::string& Runner_GameFile() { return Flags_GameFile(); }

void Runner_SetGameFile(const std::string& name) { Flags_SetGameFile(name); }

void Runner_ForgetGameFile() { Flags_ForgetGameFile(); }

// scriptrun: compiles script files and runs the first one.
//
//   scriptrun [--tree | --vm | --plain] FILE...
//   scriptrun --list FILE
//   scriptrun --batch < JOBS
//
// Each FILE is the text of a script named after the file's base name (without
// its extension), so scripts call each other and themselves by name. The first
// script runs with one instance of an empty object as self and other, with
// every built-in family the runner registers. show_debug_message lines go to
// standard output.
//
// Exit status: 0 after a normal run; 1 after a compile error (its text, with
// the line and position, is printed); 255 after a run-time error, reported as
// the runner reports an aborting error; 2 for a bad command line or file.
// --tree (the default) walks the code trees; --vm runs them as byte code;
// --plain runs the byte code word by word, without the VM's fused forms.
// --list compiles FILE to byte code and prints its listing instead of running it.
// --batch reads one run a line from standard input, its words (a mode, then the
// files) separated by tabs, and runs each as above, the process state reset
// between runs as between test cases; after each it prints a line holding
// kBatchEnd and the run's exit status. The checks that run hundreds of scripts
// use it: starting the sanitizer build's executable costs more than most of
// their scripts.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Code.h"
#include "Code/CodeExec.h"
#include "Base/Console.h"
#include "Core/Constants.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Core/VMCode.h"
#include "Core/Value.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Runner/ProcessState.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "Core/CodeEngine.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "Runner/Wiring.h"
#include "libtoolhelp/ToolHelp.h"

namespace {

constexpr int kCompileFailed = 1;
constexpr int kUsage = 2;
constexpr int kFatal = 255;
// Ends each run's output in --batch; no script prints the record separator.
constexpr char kBatchEnd[] = "\x1e" "scriptrun exit ";

// Stands in for the debug family's built-in while that family is not registered.
void ShowDebugMessage(GameValue&, Instance*, Instance*, int argc, GameValue* args) {
  if (argc < 1) return;
  char* text = Value_ToNewText(&args[0]);
  OutputConsole().Output("%s\n", text ? text : "");
  MEM_FREE(text);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *text = bytes.str();
  return true;
}

void StartWorld(bool plain) {
  Runner_InstallModules();
  VM_PlainMode() = plain;
  Error_State().dialog_enabled = false;
  CRC32_Init();
  Code_Constant_Init();
  Variable_BuiltIn_Init();
  Variable_Global_Init();
  InitTDLFunctions();
  int32_t id = -1;
  if (!Function_Find("show_debug_message", &id)) Function_Register("show_debug_message", ShowDebugMessage, 1);
}

int Run(const std::vector<std::string>& files, bool plain, bool list) {
  Console_SetEcho(false);  // the start-up's log lines are not the script's output
  StartWorld(plain);
  for (size_t i = 0; i < files.size(); ++i) {
    auto* script = new CScript();
    if (!ReadText(files[i], &script->source)) {
      std::fprintf(stderr, "scriptrun: cannot read %s\n", files[i].c_str());
      delete script;
      return kUsage;
    }
    script->has_text = true;
    script->name = BaseName(files[i]);
    Script_SetForTest(static_cast<int32_t>(i), script);
  }
  // Every script is in the table before any compiles, so each may call any other.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!Script_Data(static_cast<int32_t>(i))->Prepare()) {
      std::printf("COMPILATION ERROR in Script: %s\n%s\n", Script_GetName(static_cast<int32_t>(i)),
                  Code_LastErrorText());
      return kCompileFailed;
    }
  }
  Console_SetEcho(true);
  if (list) {
    const CCode* code = Script_Data(0)->code;
    if (code != nullptr && code->code != nullptr) VM_ListBuffer(*code->code, OutputConsole(), &code->vm_strings);
    return 0;
  }
  auto* self = new Instance(0.0f, 0.0f, Instance_TakeId(), 0, false);
  GameValue result{};
  const bool ok = Script_Execute(0, self, self, 0, &result, nullptr);
  Value_Free(&result);
  delete self;
  if (!ok) {
    Error_ReportRuntime(Code_LastErrorText(), true);
    return kFatal;
  }
  // An aborting error reported on the way (one the run went on after) ends it too.
  return Error_State().ended ? kFatal : 0;
}

struct Options {
  std::vector<std::string> files;
  bool vm = false;
  bool plain = false;
  bool list = false;
};

// Reads a command line's words; false (after a message) for an unknown option.
bool ParseWords(const std::vector<std::string>& words, Options* options) {
  for (const std::string& word : words) {
    if (word == "--tree") {
      options->vm = false;
    } else if (word == "--vm") {
      options->vm = true;
      options->plain = false;
    } else if (word == "--plain") {
      options->vm = true;
      options->plain = true;
    } else if (word == "--list") {
      options->vm = true;
      options->list = true;
    } else if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
      std::fprintf(stderr, "scriptrun: unknown option %s\n", word.c_str());
      return false;
    } else if (!word.empty()) {
      options->files.push_back(word);
    }
  }
  return true;
}

int RunOptions(const Options& options) {
  Runner_Flags().use_vm = options.vm ? 1 : 0;
  const int status = Run(options.files, options.plain, options.list);
  std::fflush(stdout);
  Runner_ResetProcessState();
  return status;
}

// Every line of standard input is one run, the process state reset after each.
// A fatal error ends the process in the middle of a run, as it ends a single
// run: the caller sees its status and output and starts a batch of the runs left.
// The exit status of the batch is 0 once every line was read.
int RunBatch() {
  std::string input;
  for (int c; (c = std::getchar()) != EOF;) input.push_back(static_cast<char>(c));
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t tab = line.find('\t'); ; tab = line.find('\t', start)) {
      words.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    Options options;
    int status = kUsage;
    if (ParseWords(words, &options)) {
      if (options.files.empty()) {
        std::fprintf(stderr, "scriptrun: a run without files\n");
      } else {
        status = RunOptions(options);
      }
    }
    std::printf("%s%d\n", kBatchEnd, status);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

const char kUsageText[] =
    "usage: scriptrun [--tree | --vm | --plain] FILE...\n"
    "       scriptrun --list FILE\n"
    "       scriptrun --batch < JOBS\n"
    "Compiles the script files (each named after its base name) and runs the first\n"
    "with every built-in family; show_debug_message lines go to standard output.\n"
    "  --tree  run trees in the tree interpreter (the default)\n"
    "  --vm    run byte code in the VM\n"
    "  --plain run byte code in the VM on its plain words alone (no fused forms)\n"
    "  --list  print the first file's byte code instead of running it\n"
    "  --batch run each line of standard input (a mode and files, separated by\n"
    "          tabs), the state reset between runs, each run's output ended by\n"
    "          a line \"<RS>scriptrun exit STATUS\" (RS the record separator,\n"
    "          0x1e); a fatal error ends the batch with the run's exit status\n"
    "Exit status: 0 after a normal run, 1 after a compile error, 255 after a\n"
    "run-time error, 2 for a bad command line or file.\n";

int main(int argc, char** argv) {
  Wiring_InstallProcess();
  if (toolhelp::Asked(argc, argv)) return toolhelp::Print(kUsageText);
  if (argc == 2 && std::strcmp(argv[1], "--batch") == 0) return RunBatch();
  Options options;
  if (!ParseWords(std::vector<std::string>(argv + 1, argv + argc), &options)) return kUsage;
  if (options.files.empty()) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  return RunOptions(options);
}

// scriptrun: compiles script files and runs the first one.
//
//   scriptrun [--tree | --vm | --plain] FILE...
//   scriptrun --list FILE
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
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Code.h"
#include "Code/CodeExec.h"
#include "Base/Console.h"
#include "Code/Constants.h"
#include "Code/Error.h"
#include "Code/Function.h"
#include "Code/VM.h"
#include "Code/VMCode.h"
#include "Code/Value.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Runner/ProcessState.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "Services/CodeEngine.h"
#include "Variable/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "libtoolhelp/ToolHelp.h"

namespace {

constexpr int kCompileFailed = 1;
constexpr int kUsage = 2;
constexpr int kFatal = 255;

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

void StartWorld(bool vm, bool plain) {
  Runner_InstallModules();
  VM_PlainMode() = plain;
  Services_SetCodeEngine(vm ? &Code_VMEngine() : &Code_TreeEngine());
  Error_State().dialog_enabled = false;
  CRC32_Init();
  Code_Constant_Init();
  Variable_BuiltIn_Init();
  Variable_Global_Init();
  InitTDLFunctions();
  int32_t id = -1;
  if (!Function_Find("show_debug_message", &id)) Function_Register("show_debug_message", ShowDebugMessage, 1);
}

int Run(const std::vector<std::string>& files, bool vm, bool plain, bool list) {
  Console_SetEcho(false);  // the start-up's log lines are not the script's output
  StartWorld(vm, plain);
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
  return 0;
}

}  // namespace

const char kUsageText[] =
    "usage: scriptrun [--tree | --vm | --plain] FILE...\n"
    "       scriptrun --list FILE\n"
    "Compiles the script files (each named after its base name) and runs the first\n"
    "with every built-in family; show_debug_message lines go to standard output.\n"
    "  --tree  run trees in the tree interpreter (the default)\n"
    "  --vm    run byte code in the VM\n"
    "  --plain run byte code in the VM on its plain words alone (no fused forms)\n"
    "  --list  print the first file's byte code instead of running it\n"
    "Exit status: 0 after a normal run, 1 after a compile error, 255 after a\n"
    "run-time error, 2 for a bad command line or file.\n";

int main(int argc, char** argv) {
  if (toolhelp::Asked(argc, argv)) return toolhelp::Print(kUsageText);
  std::vector<std::string> files;
  bool vm = false;
  bool plain = false;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tree") == 0) {
      vm = false;
    } else if (std::strcmp(argv[i], "--vm") == 0) {
      vm = true;
      plain = false;
    } else if (std::strcmp(argv[i], "--plain") == 0) {
      vm = true;
      plain = true;
    } else if (std::strcmp(argv[i], "--list") == 0) {
      vm = true;
      list = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "scriptrun: unknown option %s\n", argv[i]);
      return kUsage;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  Runner_Flags().use_vm = vm ? 1 : 0;
  const int status = Run(files, vm, plain, list);
  std::fflush(stdout);
  Runner_ResetProcessState();
  return status;
}

/*
 * Shows dialogs by running zenity as a child process: its exit status tells whether the user
 * agreed, and its standard output carries the typed text or path. A request becomes an argument
 * list, Zenity_Find locates the program, and ZenityProcess starts it, drains the pipe and collects
 * the status. The modal calls block in RunZenityModal, while Begin hands back a ZenityPending that
 * is polled. When zenity cannot be run the base classes answer instead, except for file dialogs,
 * which are logged and taken as cancelled.
 */
#include "Host/Zenity/ZenityDialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// zenity's output is at most a typed line or a path; more is cut.
constexpr size_t kZenityMaxOutput = 65536;
// Separates the login form's two fields in zenity's output.
constexpr char kFieldSeparator = '\x1F';

// Texts that zenity reads as Pango markup.
std::string MarkupEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// "Text files|*.txt;*.log|All|*.*" as zenity's "Text files | *.txt *.log" pairs.
void AddFilters(const std::string& filter, std::vector<std::string>* args) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs once more when start equals the size, so the text after the last bar is kept even when
  // empty: "All|" gives "All" and "".
  while (start <= filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  // Parts go in pairs of name and patterns; a last name without patterns is dropped, and an empty
  // filter adds no argument.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (patterns.empty()) continue;
    const std::string name = parts[i].empty() ? patterns : parts[i];
    args->push_back("--file-filter=" + name + " | " + patterns);
  }
}

// Owns the process, so dropping a pending dialog before its answer ends zenity through the
// ZenityProcess destructor.
class ZenityPending : public PendingDialog {
 public:
  ZenityPending(DialogKind kind, std::unique_ptr<ZenityProcess> process) : kind_(kind), process_(std::move(process)) {}
  bool Poll(DialogAnswer* out) override;

 private:
  DialogKind kind_;
  std::unique_ptr<ZenityProcess> process_;
};

// Fills the answer of an ended dialog from zenity's output.
void ReadZenityAnswer(DialogKind kind, bool ok, const std::string& output, DialogAnswer* out) {
  out->ok = ok;
  // After a cancel only ok is set; text and password keep what the caller had there.
  if (!ok) return;
  if (kind == DialogKind::Login) {
    // Splits at the first separator, so a later one stays in the password. Without one, sep is
    // npos and the whole output becomes the user name.
    const size_t sep = output.find(kFieldSeparator);
    out->text = output.substr(0, sep);
    out->password = sep == std::string::npos ? std::string() : output.substr(sep + 1);
  } else if (kind == DialogKind::TextInput) {
    out->text = output;
  }
}

// Leaves *out untouched while the dialog is open. The answer is given once: a call after true
// finds no process and reports a cancel.
bool ZenityPending::Poll(DialogAnswer* out) {
  bool ok = false;
  if (!process_->Poll(&ok)) return false;
  ReadZenityAnswer(kind_, ok, process_->Output(), out);
  return true;
}

}  // namespace

std::string Zenity_Find() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = dirs.substr(start, colon - start);
    start = colon + 1;
    // An empty PATH entry means the current folder and a relative one depends on it, so the choice
    // would change with the working folder. With "/opt/bin::tools:/usr/bin" only /opt/bin and
    // /usr/bin are tried, in that order.
    if (dir.empty() || dir[0] != '/') continue;  // only absolute folders
    const std::string candidate = dir + "/zenity";
    struct stat st;
    // The regular-file test is needed because a folder named zenity can pass the X_OK check too.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

std::vector<std::string> Zenity_DialogArgs(const DialogAsk& ask) {
  std::vector<std::string> args;
  switch (ask.kind) {
    case DialogKind::Message:
      // With --no-markup the text is shown as it stands, so it must not be escaped as well.
      args = {"--info", "--no-markup", "--title=" + ask.caption, "--text=" + ask.text};
      break;
    case DialogKind::Question:
      args = {"--question", "--no-markup", "--title=" + ask.caption, "--text=" + ask.text};
      break;
    case DialogKind::TextInput:
      // This dialog is not given --no-markup, so the prompt is escaped instead; the initial text
      // is passed as it is.
      args = {"--entry", "--title=" + ask.caption, "--text=" + MarkupEscaped(ask.text), "--entry-text=" + ask.initial};
      break;
    case DialogKind::Login:
      // The default password never goes on a command line; the form starts empty.
      args = {"--forms", "--title=" + ask.caption, "--text=", "--add-entry=Username", "--add-password=Password",
              std::string("--separator=") + kFieldSeparator};
      break;
  }
  return args;
}

std::vector<std::string> Zenity_FileArgs(const FileDialogSpec& spec) {
  std::vector<std::string> args = {"--file-selection"};
  if (spec.save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (!spec.title.empty()) args.push_back("--title=" + spec.title);
  std::string start = spec.folder;
  // The slash joins folder and name, and with no name it makes zenity open inside the folder:
  // "/home/a" and "x.txt" give "/home/a/x.txt", "/home/a" alone gives "/home/a/".
  if (!start.empty() && start.back() != '/') start += '/';
  if (!start.empty() || !spec.file_name.empty()) args.push_back("--filename=" + start + spec.file_name);
  AddFilters(spec.filter, &args);
  return args;
}

// ---- The process ----

ZenityProcess::~ZenityProcess() {
  // pid_ is above 0 only from a successful Start until the process is reaped. Without this test
  // kill would get -1, which signals every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the process so that no zombie stays; this blocks until zenity has ended.
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

bool ZenityProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends from leaking into the child; the copy that the dup2 action
  // puts on descriptor 1 survives the exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("zenity"));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so program must be a path, as Zenity_Find returns it. Errors
  // come back as the return value, not in errno.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, read never reports the end of the output, and Wait would
  // hang in Drain.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    return false;
  }
  pid_ = pid;
  fd_ = pipe_fds[0];
  // Needed so that Poll never blocks. The two ends of a pipe have separate flags, so zenity's own
  // writes are not affected.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

void ZenityProcess::Drain() {
  if (fd_ < 0) return;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      // At the limit room falls to 0 but reading goes on, since a full pipe would stall zenity
      // before its exit. With 65000 bytes held, a chunk of 4096 adds 536.
      const size_t room = kZenityMaxOutput - std::min(kZenityMaxOutput, out_.size());
      out_.append(chunk, std::min(static_cast<size_t>(n), room));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // 0 means that all write ends are closed. An error such as EAGAIN on an empty pipe leaves fd_
    // open for a later call.
    if (n == 0) {
      close(fd_);
      fd_ = -1;
    }
    return;
  }
}

bool ZenityProcess::Poll(bool* ok) {
  if (pid_ <= 0) {
    *ok = false;
    return true;
  }
  // Emptying the pipe first lets a zenity that is waiting to write go on to its exit.
  Drain();
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return false;
  pid_ = -1;
  // Picks up what was written between the first Drain and the exit; a pipe keeps its bytes after
  // the writer is gone.
  Drain();
  *ok = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return true;
}

bool ZenityProcess::Wait() {
  if (pid_ <= 0) return false;
  if (fd_ >= 0) {
    // Takes back the flag set in Start, so Drain sleeps in read until the output ends. Waiting for
    // the process before reading could deadlock, with zenity stuck on a full pipe.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    Drain();  // reads to the end of the output
  }
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  pid_ = -1;
  return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ZenityProcess::Output() const {
  std::string text = out_;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// ---- The backend ----

namespace {

// Runs a dialog to its end; false (and *ran false) when zenity is missing.
bool RunZenityModal(const std::vector<std::string>& args, std::string* output, bool* ran) {
  const std::string program = Zenity_Find();
  ZenityProcess process;
  *ran = !program.empty() && process.Start(program, args);
  // The return value cannot tell a dialog that was not shown from a cancelled one, so callers look
  // at *ran first.
  if (!*ran) return false;
  const bool ok = process.Wait();
  *output = process.Output();
  return ok;
}

}  // namespace

int ZenityDialogBackend::MessageBox(const std::string& caption, const std::string& text) {
  DialogAsk ask;
  ask.caption = caption;
  ask.text = text;
  std::string output;
  bool ran = false;
  RunZenityModal(Zenity_DialogArgs(ask), &output, &ran);
  // A message that was shown gives 1 however it was closed.
  return ran ? 1 : NullDialogBackend::MessageBox(caption, text);
}

bool ZenityDialogBackend::Question(const std::string& caption, const std::string& text) {
  DialogAsk ask;
  ask.kind = DialogKind::Question;
  ask.caption = caption;
  ask.text = text;
  std::string output;
  bool ran = false;
  const bool yes = RunZenityModal(Zenity_DialogArgs(ask), &output, &ran);
  return ran ? yes : NullDialogBackend::Question(caption, text);
}

bool ZenityDialogBackend::TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                                    std::string* out) {
  DialogAsk ask;
  ask.kind = DialogKind::TextInput;
  ask.caption = caption;
  ask.text = prompt;
  ask.initial = initial;
  std::string output;
  bool ran = false;
  const bool ok = RunZenityModal(Zenity_DialogArgs(ask), &output, &ran);
  if (!ran) return NullDialogBackend::TextInput(caption, prompt, initial, out);
  // A cancel leaves the caller's text alone, while a confirmed empty entry counts as an answer.
  if (ok) *out = output;
  return ok;
}

bool ZenityDialogBackend::Login(const std::string& caption, const std::string& user, const std::string& password,
                                std::string* user_out, std::string* password_out) {
  // user and password serve only the fallback; neither is put into the form.
  DialogAsk ask;
  ask.kind = DialogKind::Login;
  ask.caption = caption;
  std::string output;
  bool ran = false;
  const bool ok = RunZenityModal(Zenity_DialogArgs(ask), &output, &ran);
  if (!ran) return NullDialogBackend::Login(caption, user, password, user_out, password_out);
  DialogAnswer answer;
  ReadZenityAnswer(DialogKind::Login, ok, output, &answer);
  std::fill(output.begin(), output.end(), '\0');
  *user_out = answer.text;
  *password_out = answer.password;
  return ok;
}

bool ZenityDialogBackend::FileDialog(const FileDialogSpec& spec, std::string* path) {
  std::string output;
  bool ran = false;
  const bool ok = RunZenityModal(Zenity_FileArgs(spec), &output, &ran);
  if (!ran) {
    // The display is there; what is missing is the program that shows the dialog.
    const bool missing = Zenity_Find().empty();
    LogUnshownFileDialog(spec, "No ",
                         missing ? ": zenity is not installed (the zenity package shows it); taken as cancelled"
                                 : ": zenity could not be started; taken as cancelled");
    return false;
  }
  if (!ok || output.empty()) return false;
  *path = output;
  return true;
}

std::unique_ptr<PendingDialog> ZenityDialogBackend::Begin(const DialogAsk& ask) {
  const std::string program = Zenity_Find();
  auto process = std::make_unique<ZenityProcess>();
  // On failure pid_ is still -1, so destroying the process object signals nothing.
  if (program.empty() || !process->Start(program, Zenity_DialogArgs(ask))) return IDialogBackend::Begin(ask);
  return std::make_unique<ZenityPending>(ask.kind, std::move(process));
}

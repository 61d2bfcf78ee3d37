// Dialogs through zenity where it is installed: text input, login, file
// dialogs, and messages and questions shown without waiting. zenity is started
// with an argument list (never through a shell); whatever it cannot do, or
// when it is missing, the headless answers stand in.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Host/Null/NullDialog.h"

// The path of zenity found on PATH, or empty.
std::string Zenity_Find();
// The arguments (after the program's name) of each dialog.
std::vector<std::string> Zenity_DialogArgs(const DialogAsk& ask);
std::vector<std::string> Zenity_FileArgs(const FileDialogSpec& spec);

// One zenity process with its standard output read through a pipe.
class ZenityProcess {
 public:
  ZenityProcess() = default;
  ~ZenityProcess();
  ZenityProcess(const ZenityProcess&) = delete;
  ZenityProcess& operator=(const ZenityProcess&) = delete;
  // False when zenity could not be started.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  // True once the process ended (*ok: it exited with 0); never blocks.
  bool Poll(bool* ok);
  // Waits for the end; true when it exited with 0.
  bool Wait();
  // What it printed, without the one line end after it.
  std::string Output() const;

 private:
  void Drain();
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
};

class ZenityDialogBackend : public NullDialogBackend {
 public:
  using NullDialogBackend::NullDialogBackend;
  const char* Name() const override { return "zenity"; }
  bool Visible() const override { return true; }
  int MessageBox(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;
  bool TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                 std::string* out) override;
  bool Login(const std::string& caption, const std::string& user, const std::string& password,
             std::string* user_out, std::string* password_out) override;
  bool FileDialog(const FileDialogSpec& spec, std::string* path) override;
  std::unique_ptr<PendingDialog> Begin(const DialogAsk& ask) override;
};

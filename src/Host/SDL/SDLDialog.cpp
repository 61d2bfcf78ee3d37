#include "Host/SDL/SDLDialog.h"

#include <SDL2/SDL.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Base/Messages.h"

namespace {

// The box was closed because the player asked to close the game.
constexpr int kClosedByRequest = -2;

// On X11, SDL shows its box from a child process it forks and waits for. A
// close asked for while the box is up (SIGTERM, say) ends that child, so that
// the box closes and the close goes on. The children the calling thread had
// before the box are left alone.
class CloseWatch {
 public:
  CloseWatch() : caller_(static_cast<pid_t>(syscall(SYS_gettid))), before_(Children()) {
    watcher_ = std::thread([this] { Watch(); });
  }
  ~CloseWatch() { Stop(); }
  // True when the box was ended by a close.
  bool Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    return closed_;
  }

 private:
  std::set<pid_t> Children() const {
    std::set<pid_t> pids;
    std::ifstream in("/proc/self/task/" + std::to_string(caller_) + "/children");
    for (pid_t pid = 0; in >> pid;) pids.insert(pid);
    return pids;
  }
  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, std::chrono::milliseconds(50), [this] { return stop_; })) {
      if (!Messages_CloseAsked()) continue;
      for (pid_t pid : Children())
        if (!before_.count(pid)) kill(pid, SIGKILL);
      closed_ = true;
      return;
    }
  }

  const pid_t caller_;
  const std::set<pid_t> before_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool closed_ = false;
  std::thread watcher_;
};

// The button pressed; -1 when SDL could not show the box, kClosedByRequest
// when a close ended it.
int ShowSDLBox(Uint32 flags, const std::string& caption, const std::string& text, const SDL_MessageBoxButtonData* buttons,
            int count) {
  if (Messages_CloseAsked()) return kClosedByRequest;
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = count;
  data.buttons = buttons;
  int pressed = -1;
  CloseWatch watch;
  const int rc = SDL_ShowMessageBox(&data, &pressed);
  if (watch.Stop()) return kClosedByRequest;
  return rc != 0 ? -1 : pressed;
}

}  // namespace

int SDLDialogBackend::MessageBox(const std::string& caption, const std::string& text) {
  const SDL_MessageBoxButtonData ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
  const int pressed = ShowSDLBox(SDL_MESSAGEBOX_INFORMATION, caption, text, ok, 1);
  if (pressed >= 0 || pressed == kClosedByRequest) return 1;
  return ZenityDialogBackend::MessageBox(caption, text);
}

bool SDLDialogBackend::Question(const std::string& caption, const std::string& text) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  const int pressed = ShowSDLBox(SDL_MESSAGEBOX_INFORMATION, caption, text, buttons, 2);
  if (pressed >= 0) return pressed == 1;
  if (pressed == kClosedByRequest) return false;
  return ZenityDialogBackend::Question(caption, text);
}

ErrorDialogButton SDLDialogBackend::ErrorDialog(const ErrorDialogData& data) {
  SDL_MessageBoxButtonData buttons[4];
  int n = 0;
  buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(ErrorDialogButton::Abort), "Abort"};
  if (data.show_ignore)
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(ErrorDialogButton::Ignore), "Ignore"};
  buttons[n++] = {0, static_cast<int>(ErrorDialogButton::Copy), "Copy"};
  buttons[n++] = {0, static_cast<int>(ErrorDialogButton::Clear), "Clear"};
  const int pressed = ShowSDLBox(SDL_MESSAGEBOX_ERROR, "Error", data.text, buttons, n);
  // Closed as its window would be: its escape button.
  if (pressed == kClosedByRequest) return data.show_ignore ? ErrorDialogButton::Ignore : ErrorDialogButton::Abort;
  if (pressed < 0) return ZenityDialogBackend::ErrorDialog(data);
  return static_cast<ErrorDialogButton>(pressed);
}

// Messages and questions go through zenity when it can show them without
// stopping the game; else through SDL's box, which waits for the player.
std::unique_ptr<PendingDialog> SDLDialogBackend::Begin(const DialogAsk& ask) {
  const bool box = ask.kind == DialogKind::Message || ask.kind == DialogKind::Question;
  if (box && Zenity_Find().empty()) return IDialogBackend::Begin(ask);
  return ZenityDialogBackend::Begin(ask);
}

SDLDialogBackend& SDLDialog_Instance() {
  static SDLDialogBackend backend;
  return backend;
}

bool SDLDialog_DisplayVisible() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

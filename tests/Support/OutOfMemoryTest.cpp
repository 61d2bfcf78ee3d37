/*
 * Checks that a failed allocation, in the memory manager or in operator new, shows the fatal error
 * box and ends the process. Each body runs in a child process, whose dialog backend prints the box
 * to stderr for the parent to match. The backend must be set before the failure, or the text would
 * not get there.
 */
#include "Support/OutOfMemory.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <new>

#include "Host/Dialog.h"
#include "Platform/MemoryManager.h"

namespace {

// Tells the dying child's dialog on stderr, where the death test can see it.
class StderrDialog : public IDialogBackend {
 public:
  const char* Name() const override { return "stderr"; }
  bool Visible() const override { return false; }
  int MessageBox(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "box[%s]: %s\n", caption.c_str(), text.c_str());
    return 1;
  }
  bool Question(const std::string&, const std::string&) override { return false; }
  ErrorDialogButton ErrorDialog(const ErrorDialogData&) override { return ErrorDialogButton::Abort; }
  bool TextInput(const std::string&, const std::string&, const std::string&, std::string*) override {
    return false;
  }
};

TEST(OutOfMemoryDeathTest, ManagerFailureShowsTheBoxAndExitsMinusOne) {
  EXPECT_EXIT(
      {
        static StderrDialog dialog;
        Dialog_SetBackend(&dialog);
        Memory_Init();
        MEM_ALLOC(size_t{1} << 31, 0);
      },
      ::testing::ExitedWithCode(255), "box\\[Fatal Memory Error\\]: Out of Memory!");
}

TEST(OutOfMemoryDeathTest, FailedNewGoesThroughTheSameHandler) {
  EXPECT_EXIT(
      {
        static StderrDialog dialog;
        Dialog_SetBackend(&dialog);
        Memory_Init();
        std::new_handler handler = std::get_new_handler();
        if (handler) handler();  // what operator new does when the heap says no
        std::fprintf(stderr, "no handler\n");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(255), "box\\[Fatal Memory Error\\]: Out of Memory!");
}

}  // namespace

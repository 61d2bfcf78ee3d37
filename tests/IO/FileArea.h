// A program folder and a save area under a fresh temporary folder: the game
// file is <tmp>/prog/data.win and XDG_DATA_HOME is <tmp>/data, so every file a
// test writes lands under the temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Room/GlobalBuiltins.h"
#include "Runner/CommandLine.h"
#include "Base/Paths.h"
#include "TestUtil.h"

// The area itself, for fixtures that derive from another test class: enter it
// in SetUp, leave it in TearDown.
class FileArea {
 protected:
  void EnterFileArea() {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_DATA_HOME", (root_.path() + "/data").c_str(), 1);
    program_ = root_.path() + "/prog/";
    save_ = root_.path() + "/data/Game/";
    testutil::RunCommand("mkdir -p " + testutil::ShellQuote(program_) + " " + testutil::ShellQuote(save_));
    Runner_SetGameFile(program_ + "data.win");
    SetWorkingDirectory(program_ + "data.win");
    Paths_SetGameIdentity("Game", false);
  }
  void LeaveFileArea() {
    if (had_old_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  void Put(const std::string& path, const std::string& bytes) {
    testutil::RunCommand("mkdir -p " + testutil::ShellQuote(path.substr(0, path.find_last_of('/'))));
    testutil::WriteFile(path, bytes);
  }

  testutil::TempDir root_;
  std::string program_, save_;

 private:
  bool had_old_ = false;
  std::string old_;
};

class FileAreaTest : public ::testing::Test, protected FileArea {
 protected:
  void SetUp() override { EnterFileArea(); }
  void TearDown() override { LeaveFileArea(); }
};

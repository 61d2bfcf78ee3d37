/*
 * Calls the cloud built-ins by name and checks their results: the id that the next asynchronous
 * request would get when the call is accepted, 0 when an argument or a file is refused. The
 * fixture takes two ids first, so a right answer is 2 and differs from the 0 of a refusal.
 */
#include <gtest/gtest.h>

#include "Async/AsyncRequest.h"
#include "Async/Dialogs.h"
#include "AsyncTestUtil.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Function/Function_Platform.h"
#include "File/FileLocations.h"
#include "TestUtil.h"

using asynctest::Call;
using asynctest::R;
using asynctest::S;

namespace {

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    Error_State().dialog_enabled = false;
    InitPlatformFunctions();
    // Ids already taken: the cloud built-ins report the next one.
    Message_Async("c", "one");
    Message_Async("c", "two");
  }
  void TearDown() override { Console_SetCapture(nullptr); }
  std::string log_;
};

TEST_F(CloudTest, ResultIsTheNextRequestIdAndTheCounterStays) {
  const int32_t next = AsyncRequest_NextId();
  EXPECT_EQ(next, 2);
  EXPECT_EQ(Call("cloud_string_save", {S("a"), R(2)}), next);
  EXPECT_EQ(Call("cloud_string_save", {R(1), S("desc")}), next);
  EXPECT_EQ(Call("cloud_synchronise", {}), next);
  EXPECT_FALSE(Error_State().occurred);
  // Still 2 after three accepted calls: they reported the id without taking it.
  EXPECT_EQ(AsyncRequest_NextId(), next);
}

TEST_F(CloudTest, ArgumentChecks) {
  EXPECT_EQ(Call("cloud_string_save", {R(1), R(2)}), 0);
  EXPECT_TRUE(Error_State().occurred);
  EXPECT_NE(std::string(Error_State().last_text).find("Illegal argument type"), std::string::npos);
  // Clears the error of the first call, which would otherwise satisfy the second check of
  // occurred.
  Error_Reset();
  Error_State().dialog_enabled = false;
  EXPECT_EQ(Call("cloud_file_save", {R(1), S("d")}), 0);
  EXPECT_TRUE(Error_State().occurred);
}

TEST_F(CloudTest, FileSaveNeedsAFileThatOpens) {
  EXPECT_EQ(Call("cloud_file_save", {S("no_such_file.dat"), S("d")}), 0);
  EXPECT_NE(log_.find("ERROR!!! :: Failed to open file: no_such_file.dat\n"), std::string::npos) << log_;
  testutil::TempDir dir;
  const std::string path = dir.File("slot.sav");
  testutil::WriteFile(path, "saved");
  File_AddOpenedName(path);
  // A number is accepted as the second argument, while the same built-in refuses one as the first.
  EXPECT_EQ(Call("cloud_file_save", {S(path), R(0)}), AsyncRequest_NextId());
}

}  // namespace

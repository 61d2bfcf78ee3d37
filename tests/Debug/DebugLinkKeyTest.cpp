// The debugger link's key: any local process can reach its port, so a client
// must send this run's key (from a file only the user can read) before its
// hello; without it the connection is closed unanswered. Connections that say
// nothing never keep the debugger out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "Base/Console.h"
#include "Debug/DebugLink.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"
#include "TestUtil.h"

namespace {

class DebugLinkKey : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    ASSERT_TRUE(Debug_StartServer(0)) << log_;
    port_ = Debug_ServerPort();
    std::ifstream in(Debug_KeyFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    key_ = text.str();
    if (!key_.empty() && key_.back() == '\n') key_.pop_back();
  }
  void TearDown() override { Console_SetCapture(nullptr); }
  std::string log_;
  std::string key_;
  int32_t port_ = -1;
};

struct Heard {
  std::string bytes;
  bool closed = false;
};

// Polls the link (it runs in this process) and reads what the peer says until
// `want` bytes came or it closed; a guard of a minute ends a wait that never would.
Heard PollRead(int fd, size_t want) {
  Heard h;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (h.bytes.size() < want && !h.closed && std::chrono::steady_clock::now() < until) {
    Debug_Poll();
    char buf[256];
    const ssize_t n = recv(fd, buf, std::min(sizeof buf, want - h.bytes.size()), MSG_DONTWAIT);
    if (n > 0) h.bytes.append(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) h.closed = true;
  }
  return h;
}

// Whether the link closed the connection, after a number of polls.
bool ClosedAfterPolls(int fd, int polls) {
  for (int i = 0; i < polls; ++i) Debug_Poll();
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

std::string LinkWords(const uint32_t* words, int n) {
  std::string out;
  for (int w = 0; w < n; ++w)
    for (int i = 0; i < 4; ++i) out += static_cast<char>(words[w] >> (8 * i));
  return out;
}

const std::string kKeyTestHello = LinkWords(kHelloWords, 3) + std::string(4, '\0');
const std::string kKeyTestAck = LinkWords(kAckWords, 3);
const std::string kGreetingBytes(kGreeting, kGreetingSize);

void SendAll(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

TEST_F(DebugLinkKey, TheKeyFileIsTheUsersAloneAndNamedOnTheLog) {
  const std::string path = Debug_KeyFile();
  ASSERT_FALSE(path.empty());
  EXPECT_NE(log_.find("Debugger key in " + path + "\n"), std::string::npos) << log_;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, getuid());
  ASSERT_EQ(key_.size(), static_cast<size_t>(kDebugKeyBytes));
  EXPECT_EQ(key_.find_first_not_of("0123456789abcdef"), std::string::npos) << key_;
}

TEST_F(DebugLinkKey, OnlyThisRunsKeyOpensTheLink) {
  std::string changed = key_;
  changed.back() = changed.back() == '0' ? '1' : '0';
  const std::string command(44, '\0');
  const struct {
    const char* what;
    std::string first;
    bool served;
  } cases[] = {
      {"no key, the hello first", "", false},
      {"a key of zeros", std::string(kDebugKeyBytes, '0'), false},
      {"the key with its last character changed", changed, false},
      {"the key with its first half only", key_.substr(0, kDebugKeyBytes / 2), false},
      {"this run's key", key_, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = testutil::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PollRead(fd, kGreetingSize).bytes, kGreetingBytes);
    // Enough bytes after the hello that a key of any length is there whole.
    SendAll(fd, c.first + kKeyTestHello + command + command);
    const Heard h = PollRead(fd, kAckSize);
    if (c.served) {
      EXPECT_EQ(h.bytes, kKeyTestAck);
      EXPECT_FALSE(h.closed);
    } else {
      EXPECT_EQ(h.bytes, "") << "nothing is answered without the key";
      EXPECT_TRUE(h.closed);
    }
    close(fd);
  }
  EXPECT_NE(log_.find("Wrong key"), std::string::npos) << log_;
}

TEST_F(DebugLinkKey, AKeyIsJudgedOnlyWhenItHasAllCome) {
  // A part of a key, right or wrong, gets no answer: closing at the first
  // wrong character would tell a guesser each character in turn.
  const std::string wrong(kDebugKeyBytes, 'f');
  const struct {
    const char* what;
    std::string key;
    bool served;
  } cases[] = {
      {"a wrong key", wrong == key_ ? std::string(kDebugKeyBytes, 'e') : wrong, false},
      {"this run's key", key_, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = testutil::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PollRead(fd, kGreetingSize).bytes, kGreetingBytes);
    for (size_t at = 0; at + 1 < c.key.size(); at += 9) {
      SendAll(fd, c.key.substr(at, std::min<size_t>(9, c.key.size() - 1 - at)));
      EXPECT_FALSE(ClosedAfterPolls(fd, 20)) << "after " << at << " characters";
    }
    SendAll(fd, c.key.substr(c.key.size() - 1) + kKeyTestHello);
    const Heard h = PollRead(fd, kAckSize);
    EXPECT_EQ(h.bytes, c.served ? kKeyTestAck : "");
    EXPECT_EQ(h.closed, !c.served);
    close(fd);
  }
}

TEST_F(DebugLinkKey, SilentConnectionsDoNotKeepTheDebuggerOut) {
  int silent[kServerMostAwaitingHello + 2];
  for (int& fd : silent) {
    ASSERT_GE(fd = testutil::ConnectLoopback(port_), 0);
    EXPECT_EQ(PollRead(fd, kGreetingSize).bytes, kGreetingBytes) << "greeted, not refused";
  }
  const int debugger = testutil::ConnectLoopback(port_);
  ASSERT_GE(debugger, 0);
  EXPECT_EQ(PollRead(debugger, kGreetingSize).bytes, kGreetingBytes);
  SendAll(debugger, key_ + kKeyTestHello);
  EXPECT_EQ(PollRead(debugger, kAckSize).bytes, kKeyTestAck);
  // The newest silent connection still waits; only the oldest made room.
  EXPECT_FALSE(ClosedAfterPolls(silent[kServerMostAwaitingHello + 1], 1));
  EXPECT_TRUE(ClosedAfterPolls(silent[0], 1));
  for (int fd : silent) close(fd);
  close(debugger);
}

}  // namespace

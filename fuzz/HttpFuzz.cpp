// libFuzzer target for the HTTP transport's reading of a response: the input
// (after its first byte) is what a server answers, written by a peer thread of
// the process on a loopback connection as soon as the transport connects; the
// request it sends is read and dropped. The first byte picks GET or POST and a
// small or large body cap. Whatever the bytes, the request ends (the peer
// closes after its answer), a body is kept only whole and within the cap, and
// a failure says why.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Async/HttpTransport.h"
#include "FuzzBuffer.h"
#include "FuzzReset.h"

namespace {

int g_listener = -1;
int g_port = 0;

bool Listen() {
  g_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof address;
  if (bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(g_listener, 4) != 0 ||
      getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &len) != 0)
    return false;
  g_port = ntohs(address.sin_port);
  return true;
}

// The peer: answers the next connection with the bytes, then reads what the
// transport sent until it closes (at most a few seconds).
void Answer(const uint8_t* bytes, size_t size) {
  pollfd p{g_listener, POLLIN, 0};
  if (poll(&p, 1, 5000) <= 0) return;
  int c = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(c, bytes + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  shutdown(c, SHUT_WR);
  char drop[4096];
  pollfd q{c, POLLIN, 0};
  while (poll(&q, 1, 5000) > 0 && recv(c, drop, sizeof drop, 0) > 0) {
  }
  close(c);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  HTTP_Settings().total_timeout_s = 5;
  HTTP_Settings().connect_timeout_s = 5;
  HTTP_Settings().max_redirects = 0;
  if (!Listen()) Fuzz_Fail("no loopback listener");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const bool post = data[0] & 1;
  const int64_t cap = (data[0] & 2) ? 64 : int64_t{1} << 20;
  std::thread peer(Answer, data + 1, size - 1);
  // No redirect is followed (the settings allow none): one connection an input.
  const std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/path?q=1";
  HttpOutcome outcome = HTTP_Perform(url, post, post ? "a=1&b=2" : "", cap);
  peer.join();
  if (static_cast<int64_t>(outcome.body.size()) > cap) Fuzz_Fail("a body past the cap was kept");
  if (outcome.body.size() > size) Fuzz_Fail("a body larger than the answer");
  if (!outcome.error.empty() && !outcome.body.empty()) Fuzz_Fail("a failed read kept its body");
  if (!outcome.answered && outcome.error.empty()) Fuzz_Fail("a failure without a reason");
  return 0;
}

/*
 * Runs the HTTP built-ins against local test servers and checks the events they produce. A call
 * returns a request id at once, or -1 for a refused URL; the request then runs or waits for a
 * slot, HTTP_Poll moves things along, and CompleteFinished delivers the results. Slots are limited
 * both in total and per host, which is why several tests start more servers on other loopback
 * addresses. Transfers that fail may give an event with status -1 or no event at all, so those
 * tests read the captured log as well. HTTP_Settings is changed before the requests it is meant
 * for are made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Async/AsyncRequest.h"
#include "Async/HttpTransport.h"
#include "AsyncTestUtil.h"
#include "Base/Console.h"
#include "Function/Function_Http.h"
#include "TestUtil.h"

using asynctest::Call;
using asynctest::Completed;
using asynctest::R;
using asynctest::S;
using asynctest::WaitForResults;

namespace {

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    InitHttpFunctions();
  }
  void TearDown() override { Console_SetCapture(nullptr); }

  // Declared before server_, which is built from its path; in reverse order the server is
  // destroyed before its folder is removed.
  testutil::TempDir dir_;
  asynctest::HttpServer server_{dir_.path()};
  std::string log_;
};

TEST_F(HttpTest, GetGivesBodyAndStatusCodes) {
  struct Case {
    const char* path;
    double http_status;
    const char* body;
    double status;  // -1 when no body byte came, whatever the code
  };
  // The status tells whether body bytes came, not whether the code was a success: a 404 with a
  // body gives 0, and a 204 without one gives -1.
  const Case cases[] = {
      {"/hello", 200, "hello", 0},
      {"/missing", 404, "not here", 0},
      {"/empty", 204, "", -1},
      {"/to-hello", 200, "hello", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = server_.Url(c.path);
    const double id = Call("http_get", {S(url)});
    std::vector<Completed> done = WaitForResults(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].event, 62);
    auto& m = done[0].map;
    EXPECT_EQ(m["id"].real, id);
    // The URL is the one asked for, even for /to-hello, where the body comes from the redirect
    // target.
    EXPECT_EQ(m["url"].text, url);
    EXPECT_EQ(m["result"].text, c.body);
    EXPECT_EQ(m["http_status"].real, c.http_status);
    EXPECT_EQ(m["status"].real, c.status);
  }
}

TEST_F(HttpTest, PostSendsBodyAndNamedHeaders) {
  const double id = Call("http_post_string", {S(server_.Url("/echo")), S("a=1&b=two")});
  std::vector<Completed> done = WaitForResults(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["id"].real, id);
  const std::string& echo = done[0].map["result"].text;
  // With a start position of 0, rfind can match only at the beginning, so this tests a prefix.
  EXPECT_EQ(echo.rfind("POST\n", 0), 0u) << echo;
  EXPECT_NE(echo.find("User-Agent: Tindral HTTP\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("Accept: */*\n"), std::string::npos) << echo;
  // The body sent is nine characters long and ends the echo.
  EXPECT_EQ(echo.substr(echo.size() - 9), "a=1&b=two");

  Call("http_get", {S(server_.Url("/echo"))});
  done = WaitForResults(1);
  ASSERT_EQ(done.size(), 1u);
  const std::string& get = done[0].map["result"].text;
  EXPECT_EQ(get.rfind("GET\n", 0), 0u) << get;
  EXPECT_NE(get.find("User-Agent: Tindral HTTP\n"), std::string::npos);
  EXPECT_EQ(get.find("Accept:"), std::string::npos) << "a GET names no accept types";
}

TEST_F(HttpTest, OnlyExactHttpSchemesStartRequests) {
  const int32_t first = AsyncRequest_NextId();
  // The scheme must match exactly: capitals are refused, and so is "httpx", which merely begins
  // like an accepted one.
  for (const char* url : {"HTTP://127.0.0.1/", "ftp://127.0.0.1/", "file:///etc/hostname", "httpx://a"})
    EXPECT_EQ(Call("http_get", {S(url)}), -1) << url;
  EXPECT_EQ(Call("http_get", {R(3)}), -1);
  EXPECT_EQ(Call("http_post_string", {S("file:///etc/hostname"), S("x")}), -1);
  // Refused calls took no id and left no request behind.
  EXPECT_EQ(AsyncRequest_NextId(), first);
  EXPECT_EQ(AsyncRequest_Count(), 0);
}

TEST_F(HttpTest, IdsRiseAcrossRequests) {
  const double a = Call("http_get", {S(server_.Url("/hello"))});
  const double b = Call("http_post_string", {S(server_.Url("/echo")), S("")});
  const double c = Call("http_get", {S(server_.Url("/hello"))});
  // Ids are given at the call, so they rise by one whatever order the replies come in.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  EXPECT_EQ(WaitForResults(3).size(), 3u);
}

TEST_F(HttpTest, RedirectToFileIsRefusedWithoutEvent) {
  Call("http_get", {S(server_.Url("/to-file"))});
  // The first URL is a valid http one and passes the check at the call, so the refusal happens
  // during the transfer. The request then goes away without an event, and only the log tells why.
  EXPECT_TRUE(asynctest::WaitUntilIdle().empty());
  EXPECT_EQ(HTTP_RunningCount(), 0);
  EXPECT_EQ(AsyncRequest_Count(), 0);
  EXPECT_NE(log_.find("HttpError:"), std::string::npos) << log_;
}

TEST_F(HttpTest, BodyOverTheCapFailsTheRead) {
  HTTP_Settings().max_body = 1000;
  // A body of exactly max_body bytes still passes; the next request is one byte over.
  Call("http_get", {S(server_.Url("/big?n=1000"))});
  Call("http_get", {S(server_.Url("/big?n=1001"))});
  std::vector<Completed> done = WaitForResults(2);
  ASSERT_EQ(done.size(), 2u);
  // The two may finish in either order, so results are found by body length. The failed one has
  // length 0, as no part of its body is handed over.
  std::map<size_t, Completed> by_length;
  for (Completed& c : done) by_length[c.map["result"].text.size()] = c;
  ASSERT_EQ(by_length.count(1000), 1u);
  EXPECT_EQ(by_length[1000].map["status"].real, 0);
  ASSERT_EQ(by_length.count(0), 1u);
  EXPECT_EQ(by_length[0].map["status"].real, -1);
  // The status line arrived before the body grew too long, so the code is still reported.
  EXPECT_EQ(by_length[0].map["http_status"].real, 200);
  EXPECT_NE(log_.find("HttpError:InternetReadFile"), std::string::npos) << log_;
}

TEST_F(HttpTest, HostileServersAreCutAtTheirDeadlinesAndFreeTheirSlots) {
  HTTP_Settings().total_timeout_s = 4;
  // A transfer slower than this for the length of the window is cut, well before the total time
  // limit.
  HTTP_Settings().min_rate_bytes = 100;
  HTTP_Settings().min_rate_window_s = 1;
  const auto start = std::chrono::steady_clock::now();
  // Eight drips from two hosts fill every slot; the others wait behind them.
  asynctest::HttpServer second(dir_.path(), "127.0.0.2");
  // Alternating the hosts gives each of them four requests, its full share. Eight to one host
  // would leave four waiting and half the slots unused.
  for (int i = 0; i < 8; ++i) Call("http_get", {S((i % 2 ? second : server_).Url("/drip"))});
  Call("http_get", {S(server_.Url("/endless-headers"))});
  Call("http_get", {S(server_.Url("/huge-length"))});
  Call("http_get", {S(server_.Url("/endless-chunks"))});
  // Made last, so it can start only after hostile requests have given up their slots.
  const double healthy = Call("http_get", {S(server_.Url("/hello"))});
  EXPECT_EQ(HTTP_RunningCount(), kHttpMaxRunning);
  std::vector<Completed> done = asynctest::WaitUntilIdle();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A drip alone would take 500 s; it and the endless headers are cut by the
  // rate, the endless body by the deadline, the huge length at once.
  EXPECT_LT(seconds, 15) << log_;
  EXPECT_EQ(HTTP_RunningCount(), 0);
  bool hello = false;
  // Only requests that gave an event are listed here, so the loop requires failure of those
  // without demanding an event from each hostile request.
  for (Completed& c : done) {
    if (c.map["id"].real == healthy) {
      hello = true;
      EXPECT_EQ(c.map["result"].text, "hello");
      EXPECT_EQ(c.map["status"].real, 0);
    } else {
      EXPECT_NE(c.map["status"].real, 0) << c.map["result"].text;
    }
  }
  EXPECT_TRUE(hello) << log_;
  EXPECT_NE(log_.find("response larger than allowed"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Operation too slow"), std::string::npos) << log_;
  EXPECT_NE(log_.find("timed out"), std::string::npos) << log_;
}

TEST_F(HttpTest, AtMostEightRunAndWaitingOnesStartOldestFirst) {
  // Three hosts, so that the limit of all slots is reached before any host's.
  asynctest::HttpServer second(dir_.path(), "127.0.0.2");
  asynctest::HttpServer third(dir_.path(), "127.0.0.3");
  const asynctest::HttpServer* hosts[] = {&server_, &second, &third};
  const int32_t first = AsyncRequest_NextId();
  // Dividing by the share of four sends tags 0 to 3 to the first host, 4 to 7 to the second, and 8
  // and 9 to the third.
  for (int tag = 0; tag < 10; ++tag)
    Call("http_get", {S(hosts[tag / kHttpMaxPerHost]->Url("/slow?tag=" + std::to_string(tag)))});
  EXPECT_EQ(HTTP_RunningCount(), kHttpMaxRunning);
  // A request that has already been completed and removed counts as not waiting.
  auto waiting = [](int32_t id) {
    AsyncRequest* r = AsyncRequest_Find(id);
    return r != nullptr && r->state == kAsyncGetWaiting;
  };
  for (int32_t id = first; id < first + 8; ++id) EXPECT_FALSE(waiting(id)) << id;
  // The third host has nothing running yet, so only the total limit can hold these two back.
  EXPECT_TRUE(waiting(first + 8));
  EXPECT_TRUE(waiting(first + 9));
  std::vector<Completed> done;
  // Bounds the loop, so a request that hangs fails the test instead of blocking it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (done.size() < 10 && std::chrono::steady_clock::now() < until) {
    HTTP_Poll();
    EXPECT_LE(HTTP_RunningCount(), kHttpMaxRunning);
    // The one made first leaves the waiting ones first.
    if (!waiting(first + 9)) {
      EXPECT_FALSE(waiting(first + 8));
    }
    for (Completed& c : asynctest::CompleteFinished()) done.push_back(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(done.size(), 10u);
  // Each host saw at most its share at once, and all its requests.
  const char* tags[] = {"0,1,2,3", "4,5,6,7", "8,9"};
  for (int h = 0; h < 3; ++h) {
    Call("http_get", {S(hosts[h]->Url("/stats"))});
    std::vector<Completed> stats = WaitForResults(1);
    ASSERT_EQ(stats.size(), 1u);
    const std::string text = stats[0].map["result"].text;
    // The reply is a number, a space and a comma-separated list of tags; atoi stops at the space
    // and so reads the highest number of requests served at once.
    EXPECT_LE(std::atoi(text.c_str()), kHttpMaxPerHost) << text;
    std::string seen = text.substr(text.find(' ') + 1);
    std::vector<std::string> parts;
    // Using <= and taking the end of the text for a missing comma also picks up the last tag. For
    // "8,9" the pieces start at 0 and 2, and the next start, 4, ends the loop.
    for (size_t at = 0; at <= seen.size();) {
      const size_t comma = std::min(seen.find(',', at), seen.size());
      parts.push_back(seen.substr(at, comma - at));
      at = comma + 1;
    }
    // Requests started together may reach the server in any order, so the tags are sorted before
    // the comparison.
    std::sort(parts.begin(), parts.end());
    std::string sorted;
    for (const std::string& p : parts) sorted += (sorted.empty() ? "" : ",") + p;
    EXPECT_EQ(sorted, tags[h]) << text;
  }
}

TEST_F(HttpTest, ASlowHostHoldsOnlyItsShareOfTheSlots) {
  // Requests held by one host stay until released, whatever the clock says,
  // so nothing but the share can let the other host's request through.
  HTTP_Settings().min_rate_window_s = 3600;
  HTTP_Settings().total_timeout_s = 3600;
  asynctest::HttpServer other(dir_.path(), "127.0.0.2");
  std::vector<double> held;
  for (int i = 0; i < kHttpMaxRunning; ++i) held.push_back(Call("http_get", {S(server_.Url("/hold"))}));
  // Eight requests to one host: four run and four wait, although four slots are free.
  EXPECT_EQ(HTTP_RunningCount(), kHttpMaxPerHost);
  const double healthy = Call("http_get", {S(other.Url("/hello"))});
  EXPECT_EQ(HTTP_RunningCount(), kHttpMaxPerHost + 1) << "the other host's request starts at once";
  std::vector<Completed> done = WaitForResults(1);
  ASSERT_EQ(done.size(), 1u) << log_;
  // The request made last finishes first, since none of the held ones can end before the release
  // file exists.
  EXPECT_EQ(done[0].map["id"].real, healthy);
  EXPECT_EQ(done[0].map["result"].text, "hello");
  // Released, the held ones finish, those that queued for their host too.
  testutil::WriteFile(dir_.File("release"), "");
  done = WaitForResults(held.size());
  ASSERT_EQ(done.size(), held.size()) << log_;
  for (Completed& c : done) EXPECT_EQ(c.map["result"].text, "held");
  Call("http_get", {S(server_.Url("/stats"))});
  std::vector<Completed> stats = WaitForResults(1);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_LE(std::atoi(stats[0].map["result"].text.c_str()), kHttpMaxPerHost) << stats[0].map["result"].text;
}

TEST_F(HttpTest, TheHostOfAUrl) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://127.0.0.1:8080/a?b", "127.0.0.1:8080"},
      {"https://Example.COM/path", "example.com"},
      {"http://user:pw@host.test:81#frag", "host.test:81"},
      {"http://a@b@host.test/x", "host.test"},
      {"http://[::1]:9/", "[::1]:9"},
      {"http://127.0.0.2?q", "127.0.0.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(HTTP_HostOf(c.url), c.host) << c.url;
}

TEST_F(HttpTest, RequestsFinishedTogetherCompleteNewestFirst) {
  const double a = Call("http_get", {S(server_.Url("/hello"))});
  const double b = Call("http_get", {S(server_.Url("/hello"))});
  // Wait until both workers ended, then poll once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (AsyncRequest_Count() > 0 && std::chrono::steady_clock::now() < until) {
    // The long sleep before each poll lets both short replies arrive, so that one poll finds them
    // finished together.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    HTTP_Poll();
    if (HTTP_RunningCount() == 0) break;
  }
  std::vector<Completed> done = asynctest::CompleteFinished();
  ASSERT_EQ(done.size(), 2u);
  // Finished requests complete newest first, the reverse of the order in which waiting ones are
  // started.
  EXPECT_EQ(done[0].map["id"].real, b);
  EXPECT_EQ(done[1].map["id"].real, a);
}

// A server with a self-signed certificate: refused until the test trusts it.
TEST_F(HttpTest, HttpsNeedsATrustedCertificate) {
  const std::string cert = dir_.File("c.pem"), key = dir_.File("k.pem");
  int status = -1;
  // The certificate names the address as a subjectAltName because the URL uses the bare IP
  // address, which has to match. The key has no passphrase, so the server can start without a
  // prompt.
  testutil::RunCommand("cd " + testutil::ShellQuote(dir_.path()) +
                           " && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 1"
                           " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null",
                       &status);
  ASSERT_EQ(status, 0);
  testutil::WriteFile(dir_.File("page.txt"), "secret page");
  asynctest::Child tls;
  const std::string tls_log = dir_.File("tls.log");
  // -WWW serves the files of its current folder.
  tls.Start({"/usr/bin/env", "-C", dir_.path(), "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert,
             "-key", key, "-WWW"},
            tls_log);
  // Port 0 lets the system choose a free port. The server prints it once it listens, so this wait
  // both finds the port and avoids connecting too early.
  ASSERT_TRUE(testutil::WaitForText(tls_log, "ACCEPT 127.0.0.1:"));
  const std::string text = testutil::ReadFile(tls_log);
  // The searched text is 17 characters long, so the number starts right after it.
  const int port = std::atoi(text.c_str() + text.find("ACCEPT 127.0.0.1:") + 17);
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/page.txt";

  Call("http_get", {S(url)});
  // An untrusted certificate ends the request without an event, as a refused redirect does.
  EXPECT_TRUE(asynctest::WaitUntilIdle().empty());
  EXPECT_NE(log_.find("HttpError:"), std::string::npos) << log_;

  // A self-signed certificate is its own issuer, so naming it as the trusted one is enough.
  HTTP_Settings().ca_file = cert;
  Call("http_get", {S(url)});
  std::vector<Completed> done = WaitForResults(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["http_status"].real, 200);
  EXPECT_EQ(done[0].map["result"].text, "secret page");
}

}  // namespace

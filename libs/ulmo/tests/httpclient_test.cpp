/*
 * Tests the HTTP client against a local server, and the response buffer and query builder on their
 * own. The client tests send requests both in the caller's thread and on the client's worker, then
 * compare status, body and what the server recorded. For asynchronous requests the done semaphore
 * is the point of synchronisation: results are read after Wait() has returned true. Plain sockets
 * stand in where a port has to be closed or silent.
 */
#include "ulmo/httpclient.h"
#include "ulmo/httpquery.h"
#include "ulmo/httpresponsebuffer.h"
#include "vendax/core/qsema.h"

#include "httpserver.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Each test gets its own server with these routes, so the list from Seen() starts empty and can be
// checked by exact count.
class HTTPClientTest : public testing::Test {
protected:
  void SetUp() override {
    server_.Route("/ok", {200, "hello world"});
    server_.Route("/missing", {404, "not here"});
    server_.Route("/empty", {200, ""});
    server_.Route("/slow", {200, "slow", 400});
    // The body has 10 bytes but 100 are announced, which the client has to notice as a broken
    // transfer.
    server_.Route("/cut", {200, "only ten b", 0, 100});
    server_.Route("/echo", {200, "", 0, -1, true});
    server_.Route("/big", {200, std::string(100000, 'q')});
  }
  qstring Url(const char *path) { return qstring(server_.Url(path).c_str()); }

  ntest::HttpServer server_;
};

// Records each call and the thread it came on.
class Recorder : public HTTPClientListener {
public:
  // Runs on whichever thread completes the request. calls is atomic, while status and thread are
  // plain, so a test reads them after waiting for the semaphore or after a synchronous call.
  void RequestDone(HTTPClient *c) override {
    calls++;
    status = c->GetStatus();
    thread = std::this_thread::get_id();
  }
  std::atomic<int> calls{0};
  int status = -1;
  std::thread::id thread;
};

// One client runs through the whole table, so a status or body left over from the case before
// would show up in the next.
TEST_F(HTTPClientTest, SynchronousResponses) {
  struct Case {
    const char *path;
    bool ok;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/ok", true, 200, "hello world"},
      {"/missing", false, 404, ""}, // received, but hidden
      {"/empty", true, 200, ""},
      {"/cut", false, 0, ""}, // a body cut short is no 200
      {"/big", true, 200, std::string(100000, 'q')},
  };
  HTTPClient c;
  for (const Case &k : cases) {
    EXPECT_EQ(c.Request(Url(k.path), true), k.ok) << k.path;
    EXPECT_EQ(c.GetStatus(), k.status) << k.path;
    EXPECT_EQ(std::string(c.GetResponse()), k.body) << k.path;
    EXPECT_EQ(c.GetResponseLength(), int(k.body.size())) << k.path;
    // The old text must be replaced even when the response is empty.
    qstring q("stale");
    c.GetResponse(q);
    EXPECT_EQ(std::string(q.GetCString()), k.body) << k.path;
    EXPECT_TRUE(c.IsDone());
  }
  EXPECT_STREQ(c.GetURL().GetCString(), server_.Url("/big").c_str());
}

// Nobody listens on the port, so the connection is refused. Such a failure gives status 0, an
// empty response and a finished request, not a pending one.
TEST_F(HTTPClientTest, ClosedPortGivesStatusZero) {
  // A port that was just free and is closed again.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 from the initialisation, so bind() picks a free one and getsockname() tells
  // which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  int port = ntohs(a.sin_port);
  close(fd);
  HTTPClient c;
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ok";
  EXPECT_FALSE(c.Request(url.c_str(), true));
  EXPECT_EQ(c.GetStatus(), 0);
  EXPECT_STREQ(c.GetResponse(), "");
  EXPECT_EQ(c.GetResponseLength(), 0);
  EXPECT_TRUE(c.IsDone());
}

// A refused request must leave the running one alone: its URL, its response and the single entry
// on the server all still belong to /slow.
TEST_F(HTTPClientTest, SecondRequestWhilePendingIsRefused) {
  HTTPClient c;
  QSema done(1, 0);
  c.SetDoneSemaphore(&done);
  ASSERT_TRUE(c.Request(Url("/slow"), false));
  // Holds because /slow answers late; a quick route could be done before this line.
  EXPECT_FALSE(c.IsDone());
  EXPECT_EQ(c.GetStatus(), HTTPClient::STATUS_PENDING);
  EXPECT_FALSE(c.Request(Url("/ok"), true));
  EXPECT_FALSE(c.Request(Url("/ok"), false));
  EXPECT_STREQ(c.GetURL().GetCString(), server_.Url("/slow").c_str());
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_TRUE(c.IsDone());
  EXPECT_STREQ(c.GetResponse(), "slow");
  auto seen = server_.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/slow");
  // Once the semaphore has fired the next request may start at once.
  EXPECT_TRUE(c.Request(Url("/ok"), true));
}

// The semaphore has to be signalled after the listener was called, since the checks on rec follow
// Wait() directly. The thread ids show where each request ran.
TEST_F(HTTPClientTest, AsynchronousRequestsOnTheWorker) {
  HTTPClient c;
  Recorder rec;
  QSema done(1, 0);
  c.SetListener(&rec);
  c.SetDoneSemaphore(&done);
  ASSERT_TRUE(c.Request(Url("/ok"), false));
  EXPECT_TRUE(c.HasWorker());
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_TRUE(c.IsDone());
  EXPECT_STREQ(c.GetResponse(), "hello world");
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(rec.status, 200);
  EXPECT_NE(rec.thread, std::this_thread::get_id());

  // A synchronous request on a client with a worker runs here, once.
  EXPECT_FALSE(c.Request(Url("/missing"), true));
  EXPECT_EQ(rec.calls, 2);
  EXPECT_EQ(rec.thread, std::this_thread::get_id());
  // The first Wait(-1) takes the signal of the synchronous request; the second must come back
  // false at once, which shows that there was just one signal and that a negative time does not
  // block.
  EXPECT_TRUE(done.Wait(-1));
  EXPECT_FALSE(done.Wait(-1));

  // The worker serves the next asynchronous request too.
  ASSERT_TRUE(c.Request(Url("/echo"), false, "x=1"));
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_TRUE(c.IsDone());
  EXPECT_STREQ(c.GetResponse(), "POST x=1");
  // /ok, /missing and /echo, one request each: none was sent twice by both the caller and the
  // worker.
  EXPECT_EQ(server_.Seen().size(), 3u);
}

// The client is reused, so method and body of the POST must not carry over into the next request.
TEST_F(HTTPClientTest, GetAfterPostIsAGet) {
  HTTPClient c;
  ASSERT_TRUE(c.Request(Url("/echo"), true, "name=velkor&lap=1"));
  EXPECT_STREQ(c.GetResponse(), "POST name=velkor&lap=1");
  ASSERT_TRUE(c.Request(Url("/echo?q=2"), true));
  // The echo is the method, a space and the body, so an empty body leaves the space at the end.
  EXPECT_STREQ(c.GetResponse(), "GET ");
  auto seen = server_.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].path, "/echo?q=2");
  EXPECT_EQ(seen[1].body, "");
}

TEST_F(HTTPClientTest, HeadersAreSentUntilCleared) {
  HTTPClient c;
  c.AddHeader("X-Velkor: one");
  c.AddHeader("X-Other: two");
  ASSERT_TRUE(c.Request(Url("/ok"), true));
  c.ClearHeaders();
  ASSERT_TRUE(c.Request(Url("/ok"), true));
  auto seen = server_.Seen();
  ASSERT_EQ(seen.size(), 2u);
  // The leading line break makes sure that the header starts a line of its own. The check after
  // clearing leaves it out and so rejects the name anywhere in the head.
  EXPECT_NE(seen[0].head.find("\r\nX-Velkor: one"), std::string::npos);
  EXPECT_NE(seen[0].head.find("\r\nX-Other: two"), std::string::npos);
  EXPECT_EQ(seen[1].head.find("X-Velkor"), std::string::npos);
}

// A response is saved if there is a body to save: an empty one and the hidden body of a 404 both
// give false and create no file. A folder that does not exist gives false too.
TEST_F(HTTPClientTest, SaveResponse) {
  vtest::TempDir dir;
  HTTPClient c;
  qstring empty(dir.file("empty.txt").c_str());
  ASSERT_TRUE(c.Request(Url("/empty"), true));
  EXPECT_FALSE(c.SaveResponse(empty));
  EXPECT_FALSE(std::filesystem::exists(dir.file("empty.txt")));

  qstring ok(dir.file("ok.txt").c_str());
  ASSERT_TRUE(c.Request(Url("/ok"), true));
  EXPECT_TRUE(c.SaveResponse(ok));
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("ok.txt")), "hello world");

  qstring missing(dir.file("missing.txt").c_str());
  EXPECT_FALSE(c.Request(Url("/missing"), true));
  EXPECT_FALSE(c.SaveResponse(missing));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.txt")));

  ASSERT_TRUE(c.Request(Url("/ok"), true));
  qstring noFolder(dir.file("no/such/folder.txt").c_str());
  EXPECT_FALSE(c.SaveResponse(noFolder));
}

// The destructor has to end the worker in both of its states, idle and in the middle of a
// transfer.
TEST_F(HTTPClientTest, DestroyedWhileTheWorkerWaits) {
  auto *c = new HTTPClient;
  QSema done(1, 0);
  c->SetDoneSemaphore(&done);
  ASSERT_TRUE(c->Request(Url("/ok"), false));
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_TRUE(c->IsDone());
  delete c; // the worker is asleep on its semaphore; AddressSanitizer watches

  // And while a request is still running.
  auto *busy = new HTTPClient;
  ASSERT_TRUE(busy->Request(Url("/slow"), false));
  // Gives the worker time to get into the request; /slow is still unanswered after 50 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  delete busy;
}

// A server that takes the connection and never answers: the request gives
// up after its time with status 0, on the worker and in the caller's thread.
TEST(HTTPClientTimeout, ASilentServerIsGivenUp) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), size), 0);
  ASSERT_EQ(listen(listener, 4), 0); // the system accepts; nobody reads or answers
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size), 0);
  const qstring url(("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x").c_str());

  HTTPClient c;
  // The default is checked before it is lowered to 200 ms, which keeps the test short.
  EXPECT_EQ(c.GetTimeout(), int(HTTPClient::TIMEOUT_MS));
  c.SetTimeout(200);
  QSema done(1, 0);
  c.SetDoneSemaphore(&done);
  ASSERT_TRUE(c.Request(url, false));
  // The 10 s are a generous upper bound for a timeout of 200 ms, so that a slow machine does not
  // fail the test.
  ASSERT_TRUE(done.Wait(10000)) << "the worker is still held";
  EXPECT_TRUE(c.IsDone());
  EXPECT_EQ(c.GetStatus(), 0);
  EXPECT_TRUE(c.TimedOut());

  // The same limit must hold without the worker, where a hang would block the caller itself.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.Request(url, true));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(c.GetStatus(), 0);
  EXPECT_TRUE(c.TimedOut());
  EXPECT_STREQ(c.GetResponse(), "");
  close(listener);
}

// Capacity includes the terminator and becomes the larger of twice the old one and what is needed.
// The second byte needs 3 and gets 2 * 2 = 4; ten more need 12 + 1 = 13, which is above 8, so it
// becomes 13.
TEST(HTTPResponseBuffer, GrowsByTwiceOrWhatIsNeeded) {
  HTTPResponseBuffer b;
  EXPECT_STREQ(b.GetData(), "");
  ASSERT_TRUE(b.Append("a", 1));
  EXPECT_EQ(b.GetCapacity(), 2); // byte and terminator
  ASSERT_TRUE(b.Append("b", 1));
  EXPECT_EQ(b.GetCapacity(), 4);
  ASSERT_TRUE(b.Append("0123456789", 10));
  EXPECT_EQ(b.GetCapacity(), 13);
  EXPECT_STREQ(b.GetData(), "ab0123456789");
  EXPECT_EQ(b.GetLength(), 12);
  b.Empty();
  EXPECT_EQ(b.GetLength(), 0);
  EXPECT_STREQ(b.GetData(), "");
  // Emptying drops the text but keeps the memory for the next response.
  EXPECT_EQ(b.GetCapacity(), 13);
  // A size that can't be held is refused whole and the buffer kept.
  ASSERT_TRUE(b.Append("xy", 2));
  // 2 + INT_MAX no longer fits an int. The source holds just one character, so the refusal must
  // come before anything is copied.
  EXPECT_FALSE(b.Append("z", size_t(INT_MAX)));
  EXPECT_STREQ(b.GetData(), "xy");
  EXPECT_EQ(HTTPClient::WriteCallback(const_cast<char *>("z"), 1, size_t(INT_MAX), &b), 0u);
  // Here the product of size and count itself overflows size_t, so it has to be caught before the
  // multiplication is relied on. A refusal returns 0, a success the number of bytes taken.
  EXPECT_EQ(HTTPClient::WriteCallback(const_cast<char *>("z"), SIZE_MAX, 2, &b), 0u);
  EXPECT_EQ(HTTPClient::WriteCallback(const_cast<char *>("zz"), 1, 2, &b), 2u);
  EXPECT_STREQ(b.GetData(), "xyzz");
}

// An empty path leaves out the slash, and no parameters leave out the question mark. In names and
// values a space becomes +, while &, = and / are percent-encoded so that they can't be taken for
// separators. An empty value still keeps its equals sign.
TEST(HTTPQuery, Texts) {
  struct Case {
    const char *base, *path;
    std::vector<std::pair<const char *, const char *>> params;
    const char *text;
  };
  const Case cases[] = {
      {"a", "b", {{"x", "1"}, {"y", "two words"}}, "a/b?x=1&y=two+words"},
      {"a", "", {{"x", "1"}, {"y", "two words"}}, "a?x=1&y=two+words"},
      {"http://h:8080", "ext_lap.php", {}, "http://h:8080/ext_lap.php"},
      {"h", "p", {{"n&m", "a=b/c"}}, "h/p?n%26m=a%3Db%2Fc"},
      {"h", "p", {{"e", ""}}, "h/p?e="},
  };
  for (const Case &c : cases) {
    HTTPQuery q(c.base, c.path);
    for (auto &p : c.params) q.AddParameter(p.first, p.second);
    EXPECT_STREQ(q.GetCString(), c.text);
  }
}

} // namespace

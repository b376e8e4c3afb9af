// The statistics client's object, settings and transports: one HTTP GET a
// command (synchronous, or on a worker thread), or one short link exchange.
#include "engine/network/rstatsclient.h"

#include "ulmo/httpclient.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qthread.h"
#include "vendax/core/qtimer.h"

#include <atomic>

// One asynchronous call: the worker reads and writes only this, so a client
// that gives up waiting (or goes) never shares its fields with a worker.
struct RStatsCall {
  qstring url;
  int timeoutMs = 0;
  qstring reply;
  bool ok = false;
  // The worker sets this last, with release order, and WaitForCompletion reads it with acquire
  // order. Until it reads true, reply and ok belong to the worker alone.
  std::atomic<bool> done{false};
};

// A worker that gave up waiting has ended before the next call stops waiting for it.
static_assert(RStatsClient::HTTP_TIMEOUT_MS < RStatsClient::WAIT_TIMEOUT_S * 1000);

namespace {

// One GET of the URL, given up after timeoutMs; the reply on a 200, else
// empty and false.
bool Transfer(const qstring &url, int timeoutMs, qstring &reply) {
  qdbg("RStatsClient:SendHTTP(%s)\n", url.GetCString());
  HTTPClient http;
  http.SetTimeout(timeoutMs);
  const bool ok = http.Request(url, true, qstring());
  if (ok) {
    http.GetResponse(reply);
    qdbg("HTTP reply: %s", reply.GetCString());
  } else {
    reply = "";
    if (http.TimedOut())
      qwarn("RStatsClient:SendHTTP(%s); no answer within %d ms", url.GetCString(),
            http.GetTimeout());
    qerr("RStatsClient:SendHTTP(%s) failed", url.GetCString());
  }
  return ok;
}

// The worker thread's entry. data is a heap copy of the shared pointer made in CallHTTP; the
// worker owns that copy, which keeps the call alive even after the client has dropped its own
// share.
void RunHTTPCall(void *data) {
  auto *held = static_cast<std::shared_ptr<RStatsCall> *>(data);
  RStatsCall &call = **held;
  qmsg("RunHTTPCall()\n");
  call.ok = Transfer(call.url, call.timeoutMs, call.reply);
  qmsg("RunHTTPCall() RET\n");
  call.done.store(true, std::memory_order_release);
  // Comes after the store to done because call refers to what this may free: if the client has
  // already gone, this is the last share.
  delete held;
}

} // namespace

void RStatsCustomer::GetFullName(qstring &out) const {
  out = firstName;
  if (lastName.IsNotEmpty()) {
    out += " ";
    out += lastName;
  }
}

void RStatsBestDistances::Clear() {
  for (Entry &e : entry) {
    e.cid = e.car = e.racedate = e.racetime = e.name = "";
    e.distance = e.time_driven = e.level = e.bestlap = 0;
  }
}

void RStatsBestLaps::Clear() {
  for (Entry &e : entry) {
    e.cid = e.car = e.racedate = e.racetime = e.name = "";
    e.laptime = e.level = 0;
  }
}

// Goes over the full 250 by 10 table, not just the rows and columns in use, so nothing of a larger
// earlier competition stays behind a smaller one.
void RStatsStandings::Clear() {
  customers = tracks = 0;
  for (auto &c : cid) c = "";
  for (auto &t : track) t = "";
  for (auto &row : result)
    for (RResultRecord &r : row) r.Clear();
  for (RResultRecord &r : total) r.Clear();
}

// Starts enabled but without USE_HTTP and with an empty base URL: until Load has run, Ping would
// take the link, to an empty host and port 0.
RStatsClient::RStatsClient()
    : flags_(ENABLED), port_(0), httpPort_(80), thread_(nullptr), link_(nullptr),
      timeoutMs_(HTTP_TIMEOUT_MS) {}

RStatsClient::~RStatsClient() {
  qmsg("RStatsClient dtor\n");
  WaitForCompletion();
  if (thread_) {
    // The worker owns its call; its thread object outlives this client
    // rather than be deleted under it.
    qwarn("RStatsClient: HTTP call still running at shut-down; left to finish");
    thread_ = nullptr;
  }
  delete link_;
}

void RStatsClient::Load(QInfo *info, const char *prefix) {
  qstring key;
  // Each use overwrites key and returns a pointer into it, so a result is good only until the next
  // Key call.
  auto Key = [&](const char *suffix) -> const char * {
    key = prefix;
    key += suffix;
    return key.GetCString();
  };
  // A missing key counts as 0, so the client has to be enabled explicitly; when it is not, the
  // other settings keep their earlier values.
  if (!info || !info->GetInt(Key(".enable"), 0)) {
    flags_ &= ~ENABLED;
    return;
  }
  flags_ |= ENABLED;
  port_ = info->GetInt(Key(".port"), 0);
  info->GetHost(Key(".host"), host_, "");
  httpPort_ = info->GetInt(Key(".port_http"), 80);
  if (info->GetInt(Key(".use_http"), 1))
    flags_ |= USE_HTTP;
  else
    flags_ &= ~USE_HTTP;
  qstring ext;
  info->GetString(Key(".extension"), ext, "php");
  extension_ = "";
  if (ext.IsNotEmpty() && ext.GetCString()[0] != '.') extension_ = ".";
  extension_ += ext;
  qstring path;
  info->GetString(Key(".http_path"), path, "didovedozid");
  httpPath_ = "";
  // The path follows the port number directly in the base URL, so it needs its leading slash:
  // "stats" becomes "/stats".
  if (path.GetCString()[0] != '/') httpPath_ = "/";
  httpPath_ += path;
  qdbg("RStatsClient: link to %s:%d (HTTP port %d)\n", host_.GetCString(), port_, httpPort_);
  baseURL_ = "http://";
  baseURL_ += host_;
  baseURL_ += ":";
  baseURL_ += httpPort_;
  baseURL_ += httpPath_;
}

void RStatsClient::SetAsync(bool on) {
  if (on)
    flags_ |= ASYNC;
  else
    flags_ &= ~ASYNC;
}

void RStatsClient::BuildURL(const char *command, const char *query, qstring &out,
                            bool forcePath) const {
  out = baseURL_;
  const qstring cmd(command);
  // The || binds tighter than the ?:, so a slash in the command or forcePath drops the prefix.
  // With extension ".php", "ping" ends in /ext_ping.php and "admin/ping" in /admin/ping.php.
  out += cmd.FindChar('/') >= 0 || forcePath ? "/" : "/ext_";
  out += cmd;
  out += extension_;
  if (query && query[0]) {
    out += "?";
    out += query;
  }
}

bool RStatsClient::SendHTTP(const char *command, const char *query) {
  qstring url;
  BuildURL(command, query, url);
  const bool ok = Transfer(url, timeoutMs_, reply_);
  flags_ &= ~HTTP_BUSY;
  return ok;
}

// In asynchronous mode true only means that the worker has started; reply_ does not hold its
// answer yet.
bool RStatsClient::CallHTTP(const char *command, const char *query) {
  WaitForCompletion();
  if (thread_) {
    qwarn("RStatsClient:CallHTTP(%s); the last HTTP call is still running; call skipped", command);
    // Emptied so that callers who go by reply_ do not read the previous command's answer as this
    // one's.
    reply_ = "";
    return false;
  }
  if (!(flags_ & ASYNC)) return SendHTTP(command, query);
  auto call = std::make_shared<RStatsCall>();
  BuildURL(command, query, call->url);
  call->timeoutMs = timeoutMs_;
  flags_ |= HTTP_BUSY;
  auto *thread =
      new QThread(&RunHTTPCall, new std::shared_ptr<RStatsCall>(call), "RStatsClient:SendHTTP");
  if (!thread->Create()) {
    // No worker will run to free this copy of the shared pointer, so it is freed here, while the
    // thread object can still give its address.
    delete static_cast<std::shared_ptr<RStatsCall> *>(thread->GetUserData());
    delete thread;
    flags_ &= ~HTTP_BUSY;
    return SendHTTP(command, query);
  }
  call_ = call;
  thread_ = thread;
  return true;
}

// Looks at the call every 100 ms for up to 30 s. thread_ tells the outcome: null when there was no
// call or it has been collected, still set when the wait ran out.
void RStatsClient::WaitForCompletion() {
  qmsg("RStatsClient:WaitForCompletion\n");
  if (!thread_) return;
  QTimer timer;
  timer.Restart();
  for (;;) {
    if (call_->done.load(std::memory_order_acquire)) {
      qmsg("\n");
      // The worker still has to free its share after setting done, so it is joined before its
      // thread object is deleted.
      thread_->Join(1000);
      delete thread_;
      thread_ = nullptr;
      reply_ = call_->reply;
      call_.reset();
      flags_ &= ~HTTP_BUSY;
      return;
    }
    qmsg("> HTTP busy...\r");
    QSleep(100);
    if (timer.GetSeconds() >= WAIT_TIMEOUT_S) {
      // thread_ and call_ stay as they are, so that a later wait can still collect the call.
      qwarn("RStatsClient:WaitForCompletion; last HTTP call timeout");
      return;
    }
  }
}

void RStatsClient::Send(const char *commandLine) {
  reply_ = ""; // an earlier reply never stands in for this one
  if (!(flags_ & ENABLED)) return;
  qdbg("RStatsClient:Send(%s)\n", commandLine);
  QNClient client(1, "RStatsClient");
  qmsg("Connecting to server (%s:%d)\n", host_.GetCString(), port_);
  if (!client.Connect(host_.GetCString(), port_, 1)) {
    qwarn("Unable to connect. No response from server.");
    return;
  }
  QTimer timer;
  timer.Restart();
  bool sent = false;
  for (;;) {
    if (QNMessage *in = client.Receive()) {
      in->Rewind(true);
      char text[MAX_REPLY + 1];
      in->GetString(text, sizeof text);
      reply_ = text;
      qdbg("HTTP reply: %s\n", reply_.GetCString());
      break;
    }
    if (client.IsConnected() && !sent) {
      qmsg("Connected. Sending command.\n");
      QNMessage out;
      out.Clear(true);
      out.SetReliable();
      out.AddString(commandLine);
      client.Send(&out);
      client.Flush();
      sent = true;
      // The reply gets its own 3000 ms, so connecting and answering together may take about 6 s.
      timer.Restart();
      continue;
    }
    if (timer.GetMilliSeconds() > LINK_TIMEOUT_MS) {
      qwarn(sent ? "No reply from server." : "Unable to connect. No response from server.");
      break;
    }
    QSleep(1);
  }
  client.Disconnect();
}

void RStatsClient::Ping() {
  if (!(flags_ & ENABLED)) return;
  if (flags_ & USE_HTTP)
    CallHTTP("ping", "");
  else
    Send("ping");
  qmsg("Ping reply: %s\n", reply_.GetCString());
}

bool RStatsClient::IsAlive() {
  // Ping leaves reply_ alone on a disabled client, and any non-empty reply counts as a sign of
  // life, so an old one must not remain.
  reply_ = "";
  Ping();
  if (reply_.IsNotEmpty())
    flags_ |= ALIVE;
  else
    flags_ &= ~ALIVE;
  return flags_ & ALIVE;
}

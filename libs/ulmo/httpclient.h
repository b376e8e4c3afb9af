// One HTTP request at a time over libcurl, the response body kept in memory.
//
// A synchronous request runs in the caller's thread. An asynchronous one
// runs on the client's worker thread "HTTPClient request", made on the first
// such request and asleep between requests; the caller then polls IsDone or
// waits for the done semaphore or the listener, and must not start another
// request or read the response before that. Only a complete 200 response
// is handed out. A request that has no connection within 10 s, or no whole
// response within 20 s, gives up with status 0 (SetTimeout), so a silent
// server never holds its caller or the worker for ever.
#pragma once

#include "ulmo/httpresponsebuffer.h"
#include "vendax/core/qstring.h"

#include <atomic>
#include <cstddef>

class HTTPClient;
class QSema;
class QThread;
struct curl_slist;

// Told when a request has finished (on the worker thread for an
// asynchronous one).
class HTTPClientListener {
public:
  virtual ~HTTPClientListener() = default;
  virtual void RequestDone(HTTPClient *client) = 0;
};

class HTTPClient {
public:
  enum { STATUS_PENDING = 9999 };
  enum { CONNECT_TIMEOUT_MS = 10000, TIMEOUT_MS = 20000 };

  HTTPClient();
  ~HTTPClient(); // stops the worker and waits for it
  HTTPClient(const HTTPClient &) = delete;
  HTTPClient &operator=(const HTTPClient &) = delete;

  // An empty post text makes a GET, anything else a POST of that text.
  // Synchronous: true for a 200 response. Asynchronous: true when started.
  // False without starting while another request is pending.
  bool Request(const qstring &url, bool synchronous, const qstring &postData = qstring());
  bool IsDone() const;
  int GetStatus() const { return status_; } // 9999 while pending, 0 when no whole response came

  const char *GetResponse() const; // "" unless the status is 200; null without a handle
  void GetResponse(qstring &out) const;
  int GetResponseLength() const;
  bool SaveResponse(const qstring &fileName) const; // a non-empty 200 body only

  void AddHeader(const char *line);
  void ClearHeaders();
  void SetDoneSemaphore(QSema *sema) {
    doneSema_ = sema;
  } // signalled after each request; not owned
  void SetListener(HTTPClientListener *l) { listener_ = l; } // not owned

  // The time a request may take in all, from the next one on; the
  // connection gets the same or its own 10 s, whichever is less. 0 or
  // less: the defaults.
  void SetTimeout(int ms) { timeoutMs_ = ms > 0 ? ms : int(TIMEOUT_MS); }
  int GetTimeout() const { return timeoutMs_; }
  bool TimedOut() const { return timedOut_; } // the last request gave up waiting

  const qstring &GetURL() const { return url_; }
  bool HasWorker() const { return worker_ != nullptr; }

  static size_t WriteCallback(char *bytes, size_t size, size_t count, void *buffer);

private:
  void transfer();
  static void workerLoop(void *self);
  static int progressCallback(void *self, long long, long long, long long, long long);

  qstring url_;
  qstring postData_;
  void *handle_; // the libcurl easy handle
  std::atomic<int> status_;
  std::atomic<int> idle_;
  QSema *wake_;
  HTTPResponseBuffer response_;
  QThread *worker_;
  curl_slist *headers_;
  QSema *doneSema_;
  HTTPClientListener *listener_;
  std::atomic<bool> stopping_; // the destructor asks the worker to end
  QSema *workerEnded_;
  int timeoutMs_;
  std::atomic<bool> timedOut_;
};

#include "ulmo/httpclient.h"

#include "vendax/core/qsema.h"
#include "vendax/core/qthread.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <curl/curl.h>

HTTPClient::HTTPClient()
    : url(""), postData(""), handle(nullptr), status(200), idle(1), wake(nullptr), worker(nullptr),
      headers(nullptr), doneSema(nullptr), listener(nullptr), stopping(false), workerEnded(nullptr) {
  CURL *h = curl_easy_init();
  handle = h;
  if (!h) return;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HTTPClient::WriteCallback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
  // Signals can't reach the right thread of a threaded program.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Lets the destructor cut a pending transfer short.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HTTPClient::progressCallback);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
}

HTTPClient::~HTTPClient() {
  if (worker) {
    // The worker uses the client after every wake-up: it must be gone first.
    stopping = true;
    wake->Signal();
    workerEnded->Wait(0);
    delete worker;
  }
  delete wake;
  delete workerEnded;
  if (headers) curl_slist_free_all(headers);
  if (handle) curl_easy_cleanup(static_cast<CURL *>(handle));
}

bool HTTPClient::Request(const qstring &url_, bool synchronous, const qstring &postData_) {
  if (!handle || status == STATUS_PENDING || idle != 1) return false;
  url = url_;
  postData = postData_;
  status = STATUS_PENDING;
  idle = 0;
  if (synchronous) {
    transfer();
    return status == 200;
  }
  if (!worker) {
    wake = new QSema(1, 0);
    workerEnded = new QSema(1, 0);
    worker = new QThread(&HTTPClient::workerLoop, this, "HTTPClient request");
    if (!worker->Create()) {
      delete worker;
      delete wake;
      delete workerEnded;
      worker = nullptr;
      wake = workerEnded = nullptr;
      status = 0;
      idle = 1;
      return false;
    }
  }
  wake->Signal();
  return true;
}

void HTTPClient::workerLoop(void *self) {
  HTTPClient *c = static_cast<HTTPClient *>(self);
  for (;;) {
    c->wake->Wait(0);
    if (c->stopping) break;
    c->transfer();
  }
  c->workerEnded->Signal();
}

int HTTPClient::progressCallback(void *self, long long, long long, long long, long long) {
  return static_cast<HTTPClient *>(self)->stopping ? 1 : 0;
}

void HTTPClient::transfer() {
  CURL *h = static_cast<CURL *>(handle);
  response.Empty();
  // Set every time: a list freed by ClearHeaders must not stay in use.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_URL, url.GetCString());
  if (postData.IsNotEmpty()) curl_easy_setopt(h, CURLOPT_POSTFIELDS, postData.GetCString());
  else curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); // the body of an earlier POST stays set otherwise
  CURLcode rc = curl_easy_perform(h);
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  // A body cut short (closed early, or not stored whole) is no response.
  status = rc == CURLE_OK ? int(code) : 0;
  // Idle before the hooks: whoever they wake may start the next request.
  idle = 1;
  if (listener) listener->RequestDone(this);
  if (doneSema) doneSema->Signal();
}

size_t HTTPClient::WriteCallback(char *bytes, size_t size, size_t count, void *buffer) {
  if (count && size > SIZE_MAX / count) return 0;
  size_t n = size * count;
  // Anything short of n makes libcurl fail the transfer.
  return static_cast<HTTPResponseBuffer *>(buffer)->Append(bytes, n) ? n : 0;
}

bool HTTPClient::IsDone() const { return handle && status != STATUS_PENDING && idle == 1; }

const char *HTTPClient::GetResponse() const {
  if (!handle) return nullptr;
  return status == 200 ? response.GetData() : "";
}

void HTTPClient::GetResponse(qstring &out) const {
  out = handle && status == 200 ? response.GetData() : "";
}

int HTTPClient::GetResponseLength() const { return handle && status == 200 ? response.GetLength() : 0; }

bool HTTPClient::SaveResponse(const qstring &fileName) const {
  if (!handle || status != 200 || response.GetLength() <= 0) return false;
  FILE *fp = qfopen(fileName.GetCString(), "wb");
  if (!fp) return false;
  size_t written = fwrite(response.GetData(), 1, size_t(response.GetLength()), fp);
  bool ok = written == size_t(response.GetLength()) && fflush(fp) == 0 && ferror(fp) == 0;
  qfclose(fp);
  return ok;
}

void HTTPClient::AddHeader(const char *line) {
  if (!line) return;
  // On failure libcurl keeps the old list and returns null.
  curl_slist *grown = curl_slist_append(headers, line);
  if (grown) headers = grown;
}

void HTTPClient::ClearHeaders() {
  if (headers) curl_slist_free_all(headers);
  headers = nullptr;
}

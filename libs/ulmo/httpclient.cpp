#include "ulmo/httpclient.h"

#include "vendax/core/qsema.h"
#include "vendax/core/qthread.h"
#include "vendax/core/stream.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>

HTTPClient::HTTPClient()
    : url_(""), postData_(""), handle_(nullptr), status_(200), idle_(1), wake_(nullptr),
      worker_(nullptr), headers_(nullptr), doneSema_(nullptr), listener_(nullptr), stopping_(false),
      workerEnded_(nullptr), timeoutMs_(TIMEOUT_MS), timedOut_(false) {
  CURL *h = curl_easy_init();
  handle_ = h;
  if (!h) return;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HTTPClient::WriteCallback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response_);
  // Signals can't reach the right thread of a threaded program.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Lets the destructor cut a pending transfer short.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HTTPClient::progressCallback);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
}

HTTPClient::~HTTPClient() {
  if (worker_) {
    // The worker uses the client after every wake-up: it must be gone first.
    stopping_ = true;
    wake_->Signal();
    workerEnded_->Wait(0);
    delete worker_;
  }
  delete wake_;
  delete workerEnded_;
  if (headers_) curl_slist_free_all(headers_);
  if (handle_) curl_easy_cleanup(static_cast<CURL *>(handle_));
}

bool HTTPClient::Request(const qstring &requestUrl, bool synchronous,
                         const qstring &requestPostData) {
  if (!handle_ || status_ == STATUS_PENDING || idle_ != 1) return false;
  url_ = requestUrl;
  postData_ = requestPostData;
  status_ = STATUS_PENDING;
  timedOut_ = false;
  idle_ = 0;
  if (synchronous) {
    transfer();
    return status_ == 200;
  }
  if (!worker_) {
    wake_ = new QSema(1, 0);
    workerEnded_ = new QSema(1, 0);
    worker_ = new QThread(&HTTPClient::workerLoop, this, "HTTPClient request");
    if (!worker_->Create()) {
      delete worker_;
      delete wake_;
      delete workerEnded_;
      worker_ = nullptr;
      wake_ = workerEnded_ = nullptr;
      status_ = 0;
      idle_ = 1;
      return false;
    }
  }
  wake_->Signal();
  return true;
}

void HTTPClient::workerLoop(void *self) {
  HTTPClient *c = static_cast<HTTPClient *>(self);
  for (;;) {
    c->wake_->Wait(0);
    if (c->stopping_) break;
    c->transfer();
  }
  c->workerEnded_->Signal();
}

int HTTPClient::progressCallback(void *self, long long, long long, long long, long long) {
  return static_cast<HTTPClient *>(self)->stopping_ ? 1 : 0;
}

void HTTPClient::transfer() {
  CURL *h = static_cast<CURL *>(handle_);
  response_.Empty();
  // Set every time: a list freed by ClearHeaders must not stay in use.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(h, CURLOPT_URL, url_.GetCString());
  if (postData_.IsNotEmpty())
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postData_.GetCString());
  else
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); // the body of an earlier POST stays set otherwise
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutMs_));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   long(std::min<int>(timeoutMs_, CONNECT_TIMEOUT_MS)));
  CURLcode rc = curl_easy_perform(h);
  timedOut_ = rc == CURLE_OPERATION_TIMEDOUT;
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  // A body cut short (closed early, or not stored whole) is no response.
  status_ = rc == CURLE_OK ? int(code) : 0;
  // Idle before the hooks: whoever they wake may start the next request.
  idle_ = 1;
  if (listener_) listener_->RequestDone(this);
  if (doneSema_) doneSema_->Signal();
}

size_t HTTPClient::WriteCallback(char *bytes, size_t size, size_t count, void *buffer) {
  if (count && size > SIZE_MAX / count) return 0;
  size_t n = size * count;
  // Anything short of n makes libcurl fail the transfer.
  return static_cast<HTTPResponseBuffer *>(buffer)->Append(bytes, n) ? n : 0;
}

bool HTTPClient::IsDone() const { return handle_ && status_ != STATUS_PENDING && idle_ == 1; }

const char *HTTPClient::GetResponse() const {
  if (!handle_) return nullptr;
  return status_ == 200 ? response_.GetData() : "";
}

void HTTPClient::GetResponse(qstring &out) const {
  out = handle_ && status_ == 200 ? response_.GetData() : "";
}

int HTTPClient::GetResponseLength() const {
  return handle_ && status_ == 200 ? response_.GetLength() : 0;
}

bool HTTPClient::SaveResponse(const qstring &fileName) const {
  if (!handle_ || status_ != 200 || response_.GetLength() <= 0) return false;
  FILE *fp = qfopen(fileName.GetCString(), "wb");
  if (!fp) return false;
  size_t written = fwrite(response_.GetData(), 1, size_t(response_.GetLength()), fp);
  bool ok = written == size_t(response_.GetLength()) && fflush(fp) == 0 && ferror(fp) == 0;
  qfclose(fp);
  return ok;
}

void HTTPClient::AddHeader(const char *line) {
  if (!line) return;
  // On failure libcurl keeps the old list and returns null.
  curl_slist *grown = curl_slist_append(headers_, line);
  if (grown) headers_ = grown;
}

void HTTPClient::ClearHeaders() {
  if (headers_) curl_slist_free_all(headers_);
  headers_ = nullptr;
}

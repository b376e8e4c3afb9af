// A request URL with URL-encoded query parameters: base/path?a=1&b=2.
#pragma once

#include "vendax/core/qstring.h"

class HTTPQuery {
public:
  HTTPQuery(const qstring &base, const qstring &path); // an empty path adds no "/"
  void AddParameter(const qstring &name, const qstring &value);
  const qstring &GetText() const { return text_; }
  const char *GetCString() const { return text_.GetCString(); }

private:
  qstring text_;
  int hasParameter_;
};

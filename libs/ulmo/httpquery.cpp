#include "ulmo/httpquery.h"

HTTPQuery::HTTPQuery(const qstring &base, const qstring &path) : text(base), hasParameter(0) {
  if (path.IsNotEmpty()) {
    text += "/";
    text += path;
  }
}

void HTTPQuery::AddParameter(const qstring &name, const qstring &value) {
  text += hasParameter ? "&" : "?";
  hasParameter = 1;
  qstring n(name), v(value);
  n.URLEncode();
  v.URLEncode();
  text += n;
  text += "=";
  text += v;
}

/*
 * Builds the URL by appending: "?" goes before the first parameter and "&" before later ones.
 */
#include "ulmo/httpquery.h"

HTTPQuery::HTTPQuery(const qstring &base, const qstring &path) : text_(base), hasParameter_(0) {
  if (path.IsNotEmpty()) {
    text_ += "/";
    text_ += path;
  }
}

void HTTPQuery::AddParameter(const qstring &name, const qstring &value) {
  text_ += hasParameter_ ? "&" : "?";
  hasParameter_ = 1;
  // Encoded in copies, as the arguments are const.
  qstring n(name), v(value);
  n.URLEncode();
  v.URLEncode();
  text_ += n;
  text_ += "=";
  text_ += v;
}

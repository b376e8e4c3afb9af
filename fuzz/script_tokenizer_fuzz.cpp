// Script sources from anywhere: the tokenizer must end on every input,
// advance with every token and keep its texts inside the token record. The
// import path normalisation and the element names read the same bytes.
#include "vendax/script/script_tokenizer.h"
#include "vendax/script/script_words.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  QScriptTokenizer t;
  if (!t.OpenText("fuzz.rsx", reinterpret_cast<const char *>(data), int(size))) return 0;
  QScriptToken first;
  t.GetToken(first);
  size_t tokens = 0;
  while (t.GetCode() != QTOK_END) {
    if (++tokens > size + 1) abort(); // a token that does not advance
    if (strlen(t.GetText()) > QSCRIPT_TOKEN_TEXT) abort();
    t.Next();
  }
  t.SetToken(first);
  t.Next();
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str(); // up to the first 0
  qstring normal = NormalizePath(qstring(text.c_str()));
  if (normal.GetLength() > int(text.size())) abort();
  GetSwizzleValue(text.c_str());
  GetKeywordCode(text.c_str());
  return 0;
}

// Web-request and command texts cut by QSplit in every mode, and URL decoding.
#include "vendax/core/log.h"
#include "vendax/core/qsplit.h"

#include <cstdint>
#include <cstring>
#include <string>

static void Quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool init = (qwarn_set_output(Quiet), qerr_set_output(Quiet), true);
  (void)init;
  if (size == 0) return 0;
  // Both choices share the first byte: 0x13 (19) gives type 19 % 6 = 1 and, from bit 4, flags = 1.
  int type = data[0] % 6;
  int flags = (data[0] >> 4) & 1;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

  QSplit s(text.c_str(), type, flags);
  size_t total = 0;
  for (int i = 0; i < s.GetCount(); i++) {
    total += size_t(s.GetArg(i).GetLength());
    if (s.GetKey(i)) s.GetValue(s.GetKey(i));
    s.GetInt(i);
  }
  if (total > text.size()) __builtin_trap(); // pieces never hold more than the text

  // The '#' filling exposes a missing terminator. For a 5-byte text there are 6 of them, so if the
  // decoder never wrote a zero, strlen would run to the string's own terminator, return 6 and
  // trap.
  std::string decoded(text.size() + 1, '#');
  QURLDecode(text.c_str(), decoded.data());
  if (strlen(decoded.c_str()) > text.size()) __builtin_trap();

  int argc = 0;
  char **argv = QSplitCmdLine(text.c_str(), &argc);
  if (argc < 1 || argc > 21 || argv[argc] != nullptr) __builtin_trap();
  QSplitCmdLineFree();
  return 0;
}

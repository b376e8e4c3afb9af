// Eval over arbitrary text: it must never trap, overflow or read past the end.
#include "vendax/core/eval.h"
#include "vendax/core/log.h"

#include <cstddef>
#include <cstdint>
#include <string>

static void Quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool init = (qwarn_set_output(Quiet), true);
  (void)init;
  std::string text(reinterpret_cast<const char *>(data), size);
  Eval(text.c_str());
  return 0;
}

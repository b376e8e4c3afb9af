// Arbitrary datagrams through every reader of a network message. The first
// byte picks byte order and the sequence of reads; the rest is the payload.
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"

#include <cstddef>
#include <cstdint>

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    qerr_set_output(quiet);
    qwarn_set_output(quiet);
    qmsg_set_output(quiet);
  }
  // An empty input has no plan byte, and step % size below would divide by zero.
  if (size == 0) return 0;
  uint8_t plan = data[0];
  QNMessage m;
  m.Clear();
  if (plan & 0x80) m.SetByteSwap();
  m.MakeFrom(data + 1, int(size - 1));
  m.Rewind(plan & 0x40);
  char text[64];
  float floats[8];
  unsigned char raw[32];
  qstring s;
  for (int step = 0; step < 64; step++) {
    // The | 1 keeps the factor non-zero, so later steps move away from the first choice. With plan
    // 0x85 (133), step 0 gives 133 % 11 = 1, a GetBool; if data[1] is 4, step 1 gives (133 + 5) %
    // 11 = 6, a GetChars.
    switch ((plan + step * (data[step % size] | 1)) % 11) {
      case 0:
        m.GetChar();
        break;
      case 1:
        m.GetBool();
        break;
      case 2:
        m.GetShort();
        break;
      case 3:
        m.GetInt();
        break;
      case 4:
        m.GetFloat();
        break;
      case 5:
        m.GetFloats(floats, 1 + step % 8);
        break;
      case 6:
        // Lengths run from 0 to 32, so they reach the full size of raw but don't exceed it.
        m.GetChars(raw, step % 33);
        break;
      case 7:
        m.GetObject(raw, step % 33);
        break;
      case 8:
        m.GetString(text, int(step % 65));
        break;
      case 9:
        m.GetString(s);
        break;
      default:
        m.Rewind(step & 1);
        break;
    }
  }
  return 0;
}

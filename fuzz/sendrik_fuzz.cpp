// sendrik's datagram handler on any bytes: two consoles (text and hex, both
// logging) listen on ports the system chose, in a private folder; every
// input is sent to one of them over 127.0.0.1 and handled, and printed
// directly as text and as hex.
#include "fuzz_support.h"
#include "sendrik.h"
#include "ulmo/qnudpclient.h"

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct Consoles {
  Sendrik *text, *hex;
  QNUDPClient *toText, *toHex;
};

Consoles &Open() {
  static Consoles c = [] {
    fuzz::Silence();
    if (!freopen("/dev/null", "w", stdout)) abort(); // the consoles print every datagram
    // The log opens in the working folder: the private one for a moment
    // (libFuzzer's own paths are relative).
    int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(fuzz::PrivateDir().c_str()) != 0) abort();
    SendrikOptions o;
    o.port = 0;
    o.log = true;
    Consoles made;
    made.text = new Sendrik(o);
    o.hex = true;
    made.hex = new Sendrik(o);
    if (!made.text->Start() || !made.hex->Start()) abort();
    if (fchdir(home) != 0) abort();
    close(home);
    made.toText = new QNUDPClient("127.0.0.1", made.text->GetPort());
    made.toHex = new QNUDPClient("127.0.0.1", made.hex->GetPort());
    return made;
  }();
  return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Consoles &c = Open();
  static int runs = 0;
  if (++runs % 1000 == 0) truncate(fuzz::PrivateFile("sendriklog.txt").c_str(), 0); // stays small
  bool hex = size > 0 && (data[0] & 1);
  Sendrik *s = hex ? c.hex : c.text;
  static const uint8_t none = 0;
  (hex ? c.toHex : c.toText)->Write(size ? data : &none, int(size));
  bool handled = false;
  for (int tries = 0; tries < 50 && !handled; tries++) {
    handled = s->Poll();
    if (!handled) s->Wait(20);
  }
  if (!handled) abort(); // a datagram on the loopback went missing
  c.text->PrintText(reinterpret_cast<const char *>(data), int(size));
  c.hex->PrintHex(data, int(size));
  return 0;
}

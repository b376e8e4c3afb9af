// sendrik [port [hex [log]]]: prints the UDP datagrams that reach a port
// until it is killed.
#include "sendrik.h"

#include "vendax/core/log.h"

#include <clocale>

int main(int argc, char **argv) {
  setlocale(LC_NUMERIC, "C");
  qmsg_set_starts_run(true);
  const SendrikOptions options = SendrikParseArgs(argc, argv);
  if (options.help || !options.error.empty()) return SendrikUsage(options);
  Sendrik sendrik(options);
  if (!sendrik.Start()) return 1;
  for (;;) {
    if (!sendrik.Poll()) sendrik.Wait(100);
  }
}

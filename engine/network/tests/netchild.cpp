// One machine of a session in a process of its own, on the wall clock.
//   server:        prints "port <n>", connects its own client, then serves
//                  until its standard input closes or 60 s have passed.
//   client <port>: connects ("batch <id> client <id> attempts <n>"), then
//                  handles frames until the server has been gone for
//                  500 ms ("breaks <n>") or 60 s have passed.
#include "engine/network/tests/nettest.h"
#include "vendax/core/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int waits = 0;
void CountWaits(const char *text) {
  if (strstr(text, "waiting for connecting id response")) waits++;
}
void Quiet(const char *) {}

bool StdinClosed() {
  pollfd p = {STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char c;
  return read(STDIN_FILENO, &c, 1) <= 0;
}

} // namespace

int NetChildMain(int argc, char **argv) {
  qmsg_set_output(&CountWaits);
  qwarn_set_output(&Quiet);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  nettest::Hooks hooks;
  std::string role = argv[2];
  bool server = role == "server";
  int port = !server && argc > 3 ? atoi(argv[3]) : 0;
  nettest::Machine m("127.0.0.1", port, {{"multiplayer.timeout_connect", "20000"}});
  nettest::Current() = &m;
  // A client names the server's address in a form that is not the exact
  // local-host text, so that it runs no server of its own.
  if (!server) m.info->SetString("multiplayer.server", "127.1");
  m.Create();
  if (server) printf("port %d\n", m.Port());
  bool connected = m.net->ConnectToServer();
  printf("batch %d client %d attempts %d connected %d\n", m.net->GetObjectIDBatch(),
         m.net->GetClientID(), waits, connected ? 1 : 0);
  auto start = std::chrono::steady_clock::now();
  auto gone = start;
  bool lost = false;
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::seconds(60)) break;
    if (server && StdinClosed()) break;
    m.net->Handle();
    if (!server && m.breaks > 0 && !lost) lost = true, gone = now;
    if (lost && now - gone > std::chrono::milliseconds(500)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server) printf("breaks %d\n", m.breaks);
  fflush(stdout);
  // The peers' farewells are not waited for: the test reads the lines.
  _exit(0);
}

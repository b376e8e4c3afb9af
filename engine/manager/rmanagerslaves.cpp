// Multiview slave machines run a small spawner that takes text commands in
// UDP datagrams on slaves.port: "ping", "chdir <folder>", "run <command>",
// "kill <program>" and "kill". The manager sends them only to the hosts its
// settings name (slaves.slave1, slaves.slave2, ...); it runs nothing itself.
#include "engine/manager/rmanager.h"

#include "ulmo/qnaddress.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"

#include <filesystem>
#include <string>

namespace {

constexpr int SPAWNER_PORT = 27000;
constexpr int MAX_SLAVES = 100;
constexpr int COMMAND_GAP_MS = 50; // the spawner takes one command at a time

// The programs a slave's spawner is asked to end.
const char *const SIMULATOR_PROGRAM = "pandel";
const char *const DASHBOARD_PROGRAM = "velkordash";
const char *const GPS_TRACKER_PROGRAM = "velkorgps";

std::string Key(const char *name, int n) {
  return "slaves." + std::string(name) + std::to_string(n);
}

void Send(QNSocket &socket, QNAddress &to, const std::string &text) {
  socket.Write(text.data(), int(text.size()), &to);
}

// Only sends: the spawner of this machine may hold the port itself.
bool OpenSender(QNSocket &socket, int port) {
  return socket.Open(port, QNSocket::UDP, QNSocket::NO_BIND, nullptr);
}

// The spawner of slave n, or false when its name leads nowhere: a name that
// does not resolve leaves the address 0, and datagrams to 0.0.0.0 reach this
// machine's own spawner, which would run the slave's command here.
bool FindSpawner(const qstring &host, int n, int port, QNAddress *to) {
  to->Set(AF_INET, 0, port);
  if (to->GetByName(host.GetCString()) && to->GetAddress() != 0) return true;
  qwarn("RManager: slave %d (%s) has no address; nothing sent to it", n, host.GetCString());
  return false;
}

} // namespace

void RManager::StartSlaves() {
  int port = info->GetInt("slaves.port", SPAWNER_PORT);
  QNSocket socket;
  if (!OpenSender(socket, port))
    qerr("RManager:StartSlaves(); can't open socket; spawner running on port %d?", port);
  qmsg("RMgr:StartSlaves() slave %d\n", 0);
  for (int n = 1;; n++) {
    qstring host, dir, cmd;
    info->GetString(Key("slave", n).c_str(), host, "");
    if (host.IsEmpty()) break;
    QNAddress to;
    if (!FindSpawner(host, n, port, &to)) continue;
    info->GetString(Key("dir", n).c_str(), dir, "");
    if (dir.IsEmpty()) {
      std::error_code ec;
      dir = std::filesystem::current_path(ec).string().c_str();
      qmsg("slaves.dir%d is empty; using current dir (%s)\n", n, dir.GetCString());
    }
    if (dir.IsNotEmpty()) {
      Send(socket, to, "ping");
      Send(socket, to, std::string("chdir ") + dir.GetCString());
      QSleep(COMMAND_GAP_MS);
    }
    info->GetString(Key("cmd", n).c_str(), cmd, "");
    qdbg("Slave %s (%s): run '%s' in %s", host.GetCString(), to.ToString(), cmd.GetCString(),
         dir.GetCString());
    Send(socket, to, std::string("run ") + cmd.GetCString());
    QSleep(COMMAND_GAP_MS);
    qmsg("RMgr:StartSlaves() slave %d\n", n);
  }
  socket.Close();
}

void RManager::StopSlaves() {
  if (!info->GetInt("slaves.auto_start", 0)) return;
  int port = info->GetInt("slaves.port", SPAWNER_PORT);
  QNSocket socket;
  if (!OpenSender(socket, port)) qwarn("RManager:StartSlaves(); can't open socket");
  for (int n = 1; n <= MAX_SLAVES; n++) {
    qstring host;
    info->GetString(Key("slave", n).c_str(), host, "");
    if (host.IsEmpty()) break;
    QNAddress to;
    if (!FindSpawner(host, n, port, &to)) continue;
    Send(socket, to, std::string("kill ") + SIMULATOR_PROGRAM);
    QSleep(COMMAND_GAP_MS);
    Send(socket, to, std::string("kill ") + DASHBOARD_PROGRAM);
    Send(socket, to, std::string("kill ") + GPS_TRACKER_PROGRAM);
    QSleep(COMMAND_GAP_MS);
    Send(socket, to, "kill");
    QSleep(COMMAND_GAP_MS);
  }
  socket.Close();
}

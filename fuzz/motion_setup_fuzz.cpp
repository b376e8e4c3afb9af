// A motion platform's set-up on any settings and answers: the input's
// first byte picks the driver (E2M or FCS, bit 0) and the procedure that
// follows the connect (bits 1-3); the parts after it between lines "==="
// are the driver's settings (a controls file's tree "m") and then the
// datagrams the platform answers with, one at each pause of a procedure,
// over and over. The platform stands on 127.0.0.1: its host and ports in
// the settings are made that (a reply port of any valid number is the
// system's choice, and always asked for), so that no name is looked up and
// no foreign port is bound. The procedures run on a manual clock that each pause moves on,
// and end, whatever comes back.
#include "engine/controls/motion/qmotionplatform.h"
#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/motion/qmotionplatformfcs.h"
#include "engine/core/rcontext.h"
#include "fuzz/fuzz_support.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

uint32_t now = 1000;
uint32_t Tick() { return now; }

int platform = -1, platformPort = 0, driverPort = 0;
std::vector<std::string> answers;
size_t next = 0;
int pauses = 0;

// A pause of a procedure: the clock moves on, what the driver sent is
// taken, and the platform answers with the next datagram.
void Pause(int ms) {
  now += uint32_t(ms > 0 ? ms : 1);
  pauses++;
  char sink[4096];
  while (recv(platform, sink, sizeof sink, MSG_DONTWAIT) > 0) {}
  if (answers.empty() || !driverPort) return;
  const std::string &a = answers[next++ % answers.size()];
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(driverPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An empty datagram reads as none waiting.
  if (!a.empty())
    sendto(platform, a.data(), a.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

// The settings as the input has them, the platform's address made ours.
void Settings(QInfo &info) {
  info.SetInt("m.enable", 1);
  info.SetString("m.host", "127.0.0.1");
  info.SetInt("m.port", platformPort);
  // Without a reply port the driver binds the platform's own port, which
  // the platform here holds: the reply port is always asked for.
  const int read = info.GetInt("m.port_read", 0);
  if (!info.PathExists("m.port_read") || (read > 0 && read < 65536)) info.SetInt("m.port_read", 0);
  info.SetString("m.platform_viewer_host", "127.0.0.1");
  if (info.GetInt("m.platform_viewer_port", 0)) info.SetInt("m.platform_viewer_port", platformPort);
}

// The controls' host of the run: every wait is a pause of the platform.
class PauseHost : public RNoControlsHost {
public:
  void Wait(int ms) override { Pause(ms); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (platform < 0) {
    fuzz::Silence();
    QSetTickSource(&Tick);
    static PauseHost pauses;
    RCTX->Install(&pauses);
    platform = fuzz::LoopbackSocket(&platformPort);
  }
  if (size == 0) return 0;
  const int pick = data[0];
  std::vector<std::string> parts = fuzz::Parts(data + 1, size - 1, 17);
  const std::string path = fuzz::WriteFile("controls.ini", parts[0].data(), parts[0].size());
  answers.assign(parts.begin() + 1, parts.end());
  for (std::string &answer : answers)
    if (answer.size() > QMotionLink::MAX_DATAGRAM) answer.resize(QMotionLink::MAX_DATAGRAM);
  next = 0;
  pauses = 0;
  QInfo info(path.c_str(), QInfo::NO_WARN_MISSING);
  Settings(info);
  const int procedure = (pick >> 1) & 7;
  if (pick & 1) {
    QMotionPlatformFCS fcs;
    fcs.Load(&info, "m");
    fcs.SetAllowed(true);
    driverPort = fcs.IsEnabled() ? fcs.GetReadPort() : 0;
    if (fcs.Connect() || procedure) {
      switch (procedure % 5) {
        case 0:
          fcs.GotoEngage(false);
          break;
        case 1:
          fcs.RecoverMotion();
          break;
        case 2:
          fcs.WheelEngage(procedure & 4);
          break;
        case 3:
          fcs.Stop();
          break;
        default:
          fcs.GotoSafeMode();
          break;
      }
    }
    fcs.RecvPacket();
  } else {
    QMotionPlatformE2M e2m;
    e2m.Load(&info, "m");
    e2m.SetAllowed(true);
    driverPort = e2m.IsEnabled() ? e2m.GetReadPort() : 0;
    if (e2m.Connect() || procedure) {
      switch (procedure % 6) {
        case 0:
          e2m.Engage();
          break;
        case 1:
          e2m.RecoverMotion(procedure & 4);
          break;
        case 2:
          e2m.WheelEngage();
          break;
        case 3:
          e2m.Park();
          break;
        case 4:
          e2m.Stop();
          break;
        default:
          e2m.GotoSafeMode();
          break;
      }
    }
    e2m.Receive();
  }
  info.SetFlags(0);
  driverPort = 0;
  // Every procedure ends on the clock: a few minutes of pauses at most.
  if (pauses > 100000) abort();
  return 0;
}

// Arbitrary messages received by the machines of a multiplayer session:
// the first byte picks the receiving role (server machine or pure client)
// and the sender (an unknown peer, the server, the server's own client or a
// remote client); the rest is the message as it came off the wire. One car
// of a remote client sits in the scene and on every grid slot, so that the
// car handlers have something to act on without loading a car.
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "fuzz/fuzz_support.h"
#include "ulmo/qnmessage.h"

#include <cstddef>
#include <cstdint>

namespace {

RCar *theCar = nullptr;
int unpacks = 0;

// A session with a track whose shared variables are counted.
class SessionNetwork final : public RNoNetworkHooks {
public:
  bool HasTrack() override { return true; }
  void UnpackSharedVariables(QNMessage *, bool) override { unpacks++; }
};

void Setup() {
  fuzz::Silence();
  static SessionNetwork hooks;
  vkSetNetworkHooks(&hooks);
  theCar = new RCar("coupe", 0);
  theCar->objectID = 501;
  theCar->ownerClient = 72;
  theCar->SetNetworkCar(true);
  // The scene of the one network car, for the whole run.
  class Scene final : public RNoSceneView {
  public:
    int CarCount() override { return 1; }
    RCar *Car(int i) override { return i == 0 ? theCar : nullptr; }
  };
  static Scene scene;
  RCTX->Install(&scene);
  // Its grid: the one car on slot 0.
  class Race final : public RNoRaceView {
  public:
    RCar *GridCar(int) override { return theCar; }
    int GridPosition(RCar *) override { return 0; }
    int GridSlotOfObject(int id) override { return id == 501 ? 0 : -1; }
  };
  static Race race;
  RCTX->Install(&race);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static RNetwork *server = nullptr, *client = nullptr;
  if (!server) {
    Setup();
    server = new RNetwork(nullptr);
    server->SetFlags(RNetwork::SERVER | RNetwork::CLIENT);
    client = new RNetwork(nullptr);
    client->SetFlags(RNetwork::CLIENT);
  }
  if (size == 0) return 0;
  static const int senders[] = {-1, 70, 71, 72, 73};
  RNetwork *net = (data[0] & 1) ? server : client;
  QNMessage in;
  in.MakeFrom(data + 1, int(size - 1));
  in.SetSender(senders[(data[0] >> 1) % 5]);
  RMessage *m = net->GetMessageObject();
  QNMessage *own = m->message;
  m->message = &in;
  m->Handle();
  m->message = own;
  // The car stays a remote client's car whatever the message did to it.
  theCar->ownerClient = 72;
  theCar->SetNetworkCar(true);
  return 0;
}

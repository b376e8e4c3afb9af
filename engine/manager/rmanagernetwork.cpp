// The multiplayer transport: made at Init with its server when this machine
// is the race server, handed the manager's services, and taken down first
// at teardown. Every machine runs a client, so a race of one player goes
// through the same server on 127.0.0.1.
#include "engine/manager/rmanager.h"

#include "engine/manager/rmanagerhookset.h"
#include "engine/manager/rmanagernetworkhooks.h"
#include "engine/network/rnetwork.h"

void RManager::CreateNetwork() {
  vkSetNetworkHooks(hooks->networkHooks.get());
  network = new RNetwork(info);
  network->Create();
}

void RManager::DestroyNetwork() {
  delete network;
  network = nullptr;
  vkSetNetworkHooks(nullptr);
}

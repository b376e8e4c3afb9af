/*
 * Keeps the one process-wide factory and makes file creators through it; until one is installed,
 * creation fails with PI_E_CLASS_NOT_REGISTERED.
 */
#include "platform/pitoolbox/pitoolbox.h"

#include <utility>

namespace {
PiCreatorFactory &Factory() {
  static PiCreatorFactory factory;
  return factory;
}
} // namespace

PiResult PiCreateFileCreator(std::unique_ptr<PiFileCreator> *creator) {
  creator->reset();
  if (!Factory()) return PI_E_CLASS_NOT_REGISTERED;
  return Factory()(creator);
}

void PiSetCreatorFactory(PiCreatorFactory factory) { Factory() = std::move(factory); }

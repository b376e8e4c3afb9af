/*
 * Counts the users of one DirectInput interface, which controllers reach through instance_. Open
 * counts before it tries, so a failed Open needs its Close as well.
 */
#include "vendax/app/qdxinput.h"

#include "vendax/core/log.h"

QDXInput *QDXInput::instance_ = nullptr;

QDXInput::QDXInput() {
  SetName("QDXInput");
  if (instance_) {
    // Deleting the shared one would leave its controllers with a dead
    // DirectInput: the newcomer is refused instead.
    qwarn("QDXInput: multiple objects created");
    refused_ = true;
    return;
  }
  instance_ = this;
}

QDXInput::~QDXInput() {
  if (refCount_ > 0) {
    qwarn("QDXInput dtor: not all using devices have Close()-d");
    while (refCount_ > 0) Close();
  }
  // A refused object must leave the pointer to the first one alone.
  if (instance_ == this) instance_ = nullptr;
}

bool QDXInput::Open() {
  refCount_++;
  if (refCount_ > 1) return true;
  if (refused_ || DI_FAILED(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di_, nullptr))) {
    di_ = nullptr;
    qerr("Can't open DirectInput");
    return false;
  }
  return true;
}

void QDXInput::Close() {
  if (refCount_ == 0) {
    qwarn("QDXInput:Close(); refCount already at 0");
    return;
  }
  // After a failed Open the count reaches zero with no interface to release, hence the test of
  // di_.
  if (--refCount_ == 0 && di_) {
    di_->Release();
    di_ = nullptr;
  }
}

const char *QDXInput::GetErrorName(HRESULT hr) { return DIResultName(hr); }

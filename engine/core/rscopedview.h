// A view installed in RCTX for a scope: the one installed before comes back
// however the scope ends, so a test that fails early leaves no view pointing
// into its frame for the next test. A view installed over it meanwhile (a
// new manager's, after the context was reset) stays: the one before may have
// gone with its manager.
#pragma once

#include "engine/core/rcontext.h"

template <typename View> class RScopedView {
public:
  explicit RScopedView(View *view)
      : previous_(context_.Install(view)), mine_(context_.Install(view)) {}
  ~RScopedView() {
    View *current = context_.Install(previous_);
    if (current != mine_) context_.Install(current);
  }
  RScopedView(const RScopedView &) = delete;
  RScopedView &operator=(const RScopedView &) = delete;

private:
  RContext &context_ = *RCTX;
  View *previous_;
  View *mine_; // as installed: the "none" one for null
};

// A view installed in RCTX for a scope: the one installed before comes back
// however the scope ends, so a test that fails early leaves no view pointing
// into its frame for the next test.
#pragma once

#include "engine/core/rcontext.h"

template <typename View> class RScopedView {
public:
  explicit RScopedView(View *view) : previous_(RCTX->Install(view)) {}
  ~RScopedView() { RCTX->Install(previous_); }
  RScopedView(const RScopedView &) = delete;
  RScopedView &operator=(const RScopedView &) = delete;

private:
  View *previous_;
};

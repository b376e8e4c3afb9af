// The effect nodes' tests run in the renderer's test scene.
#pragma once

#include "world/renderer/tests/rendertest.h"

namespace effecttest {

using rtest::SHADERS;
using EffectTest = rtest::SceneTest;

} // namespace effecttest

// The car's side of a whole-physics plug-in: the input block it fills each
// step from the controls, the wheels' ground and the reset place, the output
// block the plug-in fills, its check (a NaN anywhere refuses the whole
// output) and conversion, and 30 spare values for the plug-in's developer.
// The car applies a converted output (RCar::ApplyPhysicsOutput); the step's
// order is RCar::StepPhysicsPlugin.
//
//   FillInput -> plug-in Step -> ApplyOutput (CheckOutput, axes, gear,
//   steering torque) -> RCar::ApplyPhysicsOutput
//
// Nothing here allocates; the dumps and the input log are for development.
#pragma once

#include "engine/car/rpluginrecords.h"

#include <cstdint>

class QInfo;
class RCar;

class RInternalPhysics {
public:
  enum : uint32_t {
    ENABLED = 0x1,           // motrel.enable
    DEBUG_INPUT = 0x2,       // motrel.debug_input
    DEBUG_OUTPUT = 0x4,      // motrel.debug_output, before conversion
    DEBUG_OUTPUT_POST = 0x8, // motrel.debug_output_post
    TEST_OUTPUT = 0x20,      // motrel.test_output
    LOG_STARTED = 0x1000,    // the input log file exists
  };
  enum { SPARES = 30 };
  // The plug-in's highest gear the gearbox has a slot for (index 9).
  enum { MAX_PLUGIN_GEAR = 8 };

  explicit RInternalPhysics(RCar *car);
  ~RInternalPhysics() = default;
  RInternalPhysics(const RInternalPhysics &) = delete;
  RInternalPhysics &operator=(const RInternalPhysics &) = delete;

  void LoadSettings(QInfo *info); // the engine's main settings
  void SetSpare(unsigned index, float value);
  float GetSpare(unsigned index) const;

  void FillInput(RPhysicsInput *in);
  void DumpInput(const RPhysicsInput *in) const;
  void DumpOutput(const RPhysicsOutput *out) const;
  bool CheckOutput(const RPhysicsOutput *out) const; // false: a NaN
  bool ApplyOutput(RPhysicsOutput *out);             // false: refused
  void MakeTestOutput(RPhysicsOutput *out) const;
  void LogInput(const RPhysicsInput *in);

  uint32_t flags = 0;
  RCar *car;
  RPhysicsInput input;
  RPhysicsOutput output;
  float spare[SPARES] = {};
};

// Gearbox index of a plug-in gear: -1 (any negative) reverse 1, 0 neutral,
// g forward g + 1; gears above MAX_PLUGIN_GEAR take the top slot.
int vkPluginGearToIndex(int gear);

// The host of a car's partial-physics library: the engine's torque and the
// aerodynamics computed outside, the rest of the car as it is. Loaded from
// the car's "plugins" folder by a plain name ("partialphysics.model"), told
// each step the step's box and the car's state (with its ten nearest
// opponents), asked for the torque and the aerodynamic forces; its debug
// texts go to the console after the world's update.
//
//   PrepareStep: StepSetState, CarSetState  (flags ENGINE or AERO)
//   engine's force step: EngineStep         (ENGINE, running, fuel left)
//   in place of the wings: AeroStep         (AERO; the body applies aeroOutput)
//   PostIntegrate: PrintDebugStrings
#pragma once

#include "engine/car/rpluginrecords.h"

#include <cstdint>

class QDynamicLibrary;
class QInfo;
class RCar;

class RPartialPhysics {
public:
  enum : uint32_t {
    ENGINE = 0x1,        // partialphysics.engine
    AERO = 0x2,          // partialphysics.aero
    DEBUG_INPUT = 0x100, // pdynaxo.debug_input: the car-state dump
  };
  enum { INTERFACE_VERSION = 1, DEBUG_TEXT = 1024 };

  typedef void (*RecordFunc)(void *record);
  typedef int (*EngineStepFunc)(void *input, void *output);
  typedef void (*AeroStepFunc)(void *input, void *output);
  typedef uint8_t (*DebugGetStringFunc)(char *text, int size);

  explicit RPartialPhysics(RCar *car);
  ~RPartialPhysics(); // unloads the library
  RPartialPhysics(const RPartialPhysics &) = delete;
  RPartialPhysics &operator=(const RPartialPhysics &) = delete;

  void Load(QInfo *carInfo); // the car's settings; the switches from the main settings
  void StepSetState(RPartialStep *record);
  void CarSetState(RPartialCarState *record);
  int EngineStep(void *input, void *output);     // 0 without the entry
  void AeroStep(void *input, RPartialAero *out); // the result stays in aeroOutput too
  void PrintDebugStrings();
  void DumpCarState(const RPartialCarState *record) const;

  // The engine's torque comes from the library (its flag and its entry).
  bool HasEngine() const { return (flags & ENGINE) && engineStep; }
  bool IsOn() const { return flags & (ENGINE | AERO); }

  uint32_t flags = 0;
  QDynamicLibrary *library = nullptr;
  RCar *car;
  RecordFunc carSetState = nullptr;
  EngineStepFunc engineStep = nullptr;
  AeroStepFunc aeroStep = nullptr;
  DebugGetStringFunc debugGetString = nullptr;
  RecordFunc stepSetState = nullptr;
  RecordFunc globalSetState = nullptr;
  RecordFunc getPluginInfo = nullptr;
  RPartialAero aeroOutput;
  RPartialCarState carState; // the step's record, kept for the plug-in's reading
};

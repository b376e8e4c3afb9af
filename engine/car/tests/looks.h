// What the tests of the car's looks and sounds share: the car test's host
// with a scene of the test's camera (the camera mode and the flags of the
// focus car's car camera) and particle systems from the test's own
// particle settings (each counts its spawns), and cars loaded from car.ini
// text written into the private data tree, whose models and samples may be
// the shipped coupe's ("../coupe/wheel.dof").
#pragma once

#include "cartest.h"

#include "kzm/math/dvector3.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QInfo;
class WorldParticleEmitter;

class LooksTest : public CarTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Sound on, skid marks kept (not saved), and what a test adds.
  std::string Settings() override;
  virtual std::string MoreSettings() { return ""; }
  RCar *LoadCar(const char *name, const std::string &ini);
  // Files of the shipped coupe copied into a car's folder (data files are
  // found inside it; models may name "../coupe/...").
  void CopyCoupe(const char *name, std::initializer_list<const char *> files);
  // A constructed car (AddCar) with a folder of its own.
  RCar *BareCar(const char *name);
  // A settings tree of dotted lines, kept until the test ends.
  QInfo *Ini(const std::string &file, const std::string &dottedLines);

  class LooksScene : public Scene {
  public:
    int CamMode() override;
    int CarCameraFlags() override;
    WorldParticleEmitter *AddParticleSystem(const char *type, const char *name) override;
    void RemoveParticleSystem(WorldParticleEmitter *system) override;
  };

public:
  struct Spawn {
    std::string system;
    DVector3 position, velocity;
    float intensity, floor;
  };
  static int camMode, cameraFlags;
  static std::vector<Spawn> spawns;
  static QInfo *particleSettings;

private:
  std::optional<LooksScene> looksScene_;
  std::vector<std::unique_ptr<QInfo>> inis_;
};

// A car's fuel tank: the flow follows mechanical power shaped by a load and
// an rpm efficiency curve; the tank drains each step.
#pragma once

class QAverage;
class QInfo;

class PFuelModel {
public:
  explicit PFuelModel(float initial);
  ~PFuelModel();
  PFuelModel(const PFuelModel &) = delete;
  PFuelModel &operator=(const PFuelModel &) = delete;

  void Load(QInfo *info, const char *prefix);
  void SetCapacity(float litres);
  void Refill() { fuel = capacity; }
  // Engine torque, its peak minus braking torque at this rpm, rpm, rev
  // limit and the car's speed (m/s).
  void Update(float torque, float torqueRange, float rpm, float maxRpm, float speed);
  void Integrate(float dt);
  bool IsEmpty() const { return fuel <= 0; }

  float capacity;
  float bsfc = 1;
  float density = 1000;
  float a1 = 0, a2 = 0, b1 = 0, b2 = 0, c1 = 0, c2 = 0;
  double fuel;
  double rate = 0;
  float figure = 0;
  float average = 0;
  QAverage *sampler;
};

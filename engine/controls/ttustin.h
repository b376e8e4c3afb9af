// Discrete second-order filters made by the bilinear (Tustin) transform, in
// single precision: the motion platforms smooth the car's pitch and roll
// with them and take the smoothed angle's rate and acceleration as well.
//
//   TTustin2ndOrderLpEnhanced<float> f(0.001f); // step in seconds
//   *f.GetFrequency() = 60; *f.GetDamping() = 0.8f; // rad/s
//   f.ComputeCoefficients(); f.Reset(angle); *f.GetStarted() = 1;
//   f.Update(angle); *f.GetValue(), *f.GetRate(), *f.GetAcceleration()
//
// Until started a filter follows its input exactly. Nothing allocates.
#pragma once

#include <cstdint>

// One section: y0 = b0 x0 + b1 x1 + b2 x2 + a1 y1 + a2 y2 (a1 and a2 stored
// with the sign that adds them).
template <int N, typename T> class TTustinChannel;

template <typename T> class TTustinChannel<2, T> {
public:
  virtual ~TTustinChannel() = default;
  virtual void Init(T x, T y) {
    x0 = x1 = x2 = x;
    y0 = y1 = y2 = y;
  }
  virtual void Update(T x) {
    Shift(x);
    y0 = b0 * x0 + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
  }
  virtual void Shift(T x) {
    x2 = x1;
    y2 = y1;
    x1 = x0;
    y1 = y0;
    x0 = x;
  }

  void SetB(int i, T v) {
    if (i == 0) b0 = v;
    else if (i == 1) b1 = v;
    else if (i == 2) b2 = v;
  }
  void SetA(int i, T v) {
    if (i == 1) a1 = v;
    else if (i == 2) a2 = v;
  }
  T GetA(int i) const { return i == 1 ? a1 : i == 2 ? a2 : T(0); }
  T GetB(int i) const { return i == 0 ? b0 : i == 1 ? b1 : i == 2 ? b2 : T(0); }
  T GetOutput() const { return y0; }

protected:
  T x0 = 0, x1 = 0, x2 = 0;
  T b0 = 0, b1 = 0, b2 = 0;
  T y0 = 0, y1 = 0, y2 = 0;
  T a0 = 0, a1 = 0, a2 = 0; // a0 unused
};

template <typename T> class TTustin2ndOrderFilter : public TTustinChannel<2, T> {
public:
  virtual void SetStep(T step) {
    this->step = step;
    started = 0;
    frequency = 1;
    damping = 1;
    ComputeCoefficients();
  }
  virtual void ComputeCoefficients() {}
  virtual void Reset(T x) { Follow(x); }
  virtual T *GetValue() = 0;
  virtual T *GetRate() = 0;
  virtual T *GetAcceleration() = 0;
  void Update(T x) override {
    if (started)
      TTustinChannel<2, T>::Update(x);
    else
      Follow(x);
  }

  uint8_t *GetStarted() { return &started; }
  T *GetFrequency() { return &frequency; } // rad/s
  T *GetDamping() { return &damping; }

protected:
  void Follow(T x) {
    this->x0 = this->x1 = this->x2 = x;
    this->y0 = this->y1 = this->y2 = x;
  }

  uint8_t started = 0;
  T step = T(0.001);
  T frequency = 1;
  T damping = 1;
  T value = 0, rate = 0, acceleration = 0;
};

// The low pass w^2 / (s^2 + 2 zeta w s + w^2).
template <typename T> class TTustin2ndOrderLp : public TTustin2ndOrderFilter<T> {
public:
  explicit TTustin2ndOrderLp(T step) { this->SetStep(step); }
  void ComputeCoefficients() override {
    T t = this->step, w = this->frequency;
    w2 = w * w;
    d = w2 * t * t;
    T b = T(4) * this->damping * t * w;
    e = d + b + T(4);
    this->a1 = (T(8) - T(2) * d) / e;
    this->a2 = (b - T(4) - d) / e;
    this->b0 = d / e;
    this->b1 = T(2) * d / e;
    this->b2 = d / e;
  }
  T *GetValue() override {
    this->value = this->y0;
    return &this->value;
  }
  T *GetRate() override { return &this->rate; }
  T *GetAcceleration() override { return &this->acceleration; }

protected:
  T w2 = 0, d = 0, e = 0;
};

// The low pass with its output's first and second derivative, each a section
// with the low pass's denominator.
template <typename T> class TTustin2ndOrderLpEnhanced : public TTustin2ndOrderLp<T> {
public:
  explicit TTustin2ndOrderLpEnhanced(T step) : TTustin2ndOrderLp<T>(step) { ComputeCoefficients(); }
  void ComputeCoefficients() override {
    TTustin2ndOrderLp<T>::ComputeCoefficients();
    T t = this->step, w2 = this->w2, e = this->e;
    for (TTustinChannel<2, T> *c : {&rateChannel, &accelerationChannel}) {
      c->SetA(1, this->a1);
      c->SetA(2, this->a2);
    }
    rateChannel.SetB(0, T(2) * t * w2 / e);
    rateChannel.SetB(1, 0);
    rateChannel.SetB(2, -T(2) * t * w2 / e);
    accelerationChannel.SetB(0, T(4) * w2 / e);
    accelerationChannel.SetB(1, -T(8) * w2 / e);
    accelerationChannel.SetB(2, T(4) * w2 / e);
  }
  void Update(T x) override {
    if (this->started) {
      TTustinChannel<2, T>::Update(x);
      rateChannel.Update(x);
      accelerationChannel.Update(x);
    } else {
      this->Follow(x);
    }
    Publish();
  }
  void Reset(T x) override {
    this->Follow(x);
    rateChannel.Init(x, 0);
    accelerationChannel.Init(x, 0);
    Publish();
  }
  T *GetValue() override { return &this->value; }

private:
  void Publish() {
    this->value = this->y0;
    this->rate = rateChannel.GetOutput();
    this->acceleration = accelerationChannel.GetOutput();
  }

  TTustinChannel<2, T> rateChannel, accelerationChannel;
};

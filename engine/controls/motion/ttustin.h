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
    x0_ = x1_ = x2_ = x;
    y0_ = y1_ = y2_ = y;
  }
  virtual void Update(T x) {
    Shift(x);
    y0_ = b0_ * x0_ + b1_ * x1_ + b2_ * x2_ + a1_ * y1_ + a2_ * y2_;
  }
  virtual void Shift(T x) {
    x2_ = x1_;
    y2_ = y1_;
    x1_ = x0_;
    y1_ = y0_;
    x0_ = x;
  }

  void SetB(int i, T v) {
    if (i == 0)
      b0_ = v;
    else if (i == 1)
      b1_ = v;
    else if (i == 2)
      b2_ = v;
  }
  void SetA(int i, T v) {
    if (i == 1)
      a1_ = v;
    else if (i == 2)
      a2_ = v;
  }
  T GetA(int i) const { return i == 1 ? a1_ : i == 2 ? a2_ : T(0); }
  T GetB(int i) const { return i == 0 ? b0_ : i == 1 ? b1_ : i == 2 ? b2_ : T(0); }
  T GetOutput() const { return y0_; }

protected:
  T x0_ = 0, x1_ = 0, x2_ = 0;
  T b0_ = 0, b1_ = 0, b2_ = 0;
  T y0_ = 0, y1_ = 0, y2_ = 0;
  T a0_ = 0, a1_ = 0, a2_ = 0; // a0 unused
};

template <typename T> class TTustin2ndOrderFilter : public TTustinChannel<2, T> {
public:
  virtual void SetStep(T step) {
    this->step_ = step;
    started_ = 0;
    frequency_ = 1;
    damping_ = 1;
    ComputeCoefficients();
  }
  virtual void ComputeCoefficients() {}
  virtual void Reset(T x) { Follow(x); }
  virtual T *GetValue() = 0;
  virtual T *GetRate() = 0;
  virtual T *GetAcceleration() = 0;
  void Update(T x) override {
    if (started_)
      TTustinChannel<2, T>::Update(x);
    else
      Follow(x);
  }

  uint8_t *GetStarted() { return &started_; }
  T *GetFrequency() { return &frequency_; } // rad/s
  T *GetDamping() { return &damping_; }

protected:
  void Follow(T x) {
    this->x0_ = this->x1_ = this->x2_ = x;
    this->y0_ = this->y1_ = this->y2_ = x;
  }

  uint8_t started_ = 0;
  T step_ = T(0.001);
  T frequency_ = 1;
  T damping_ = 1;
  T value_ = 0, rate_ = 0, acceleration_ = 0;
};

// The low pass w^2 / (s^2 + 2 zeta w s + w^2).
template <typename T> class TTustin2ndOrderLp : public TTustin2ndOrderFilter<T> {
public:
  explicit TTustin2ndOrderLp(T step) { this->SetStep(step); }
  void ComputeCoefficients() override {
    T t = this->step_, w = this->frequency_;
    w2_ = w * w;
    d_ = w2_ * t * t;
    T b = T(4) * this->damping_ * t * w;
    e_ = d_ + b + T(4);
    this->a1_ = (T(8) - T(2) * d_) / e_;
    this->a2_ = (b - T(4) - d_) / e_;
    this->b0_ = d_ / e_;
    this->b1_ = T(2) * d_ / e_;
    this->b2_ = d_ / e_;
  }
  T *GetValue() override {
    this->value_ = this->y0_;
    return &this->value_;
  }
  T *GetRate() override { return &this->rate_; }
  T *GetAcceleration() override { return &this->acceleration_; }

protected:
  T w2_ = 0, d_ = 0, e_ = 0;
};

// The low pass with its output's first and second derivative, each a section
// with the low pass's denominator.
template <typename T> class TTustin2ndOrderLpEnhanced : public TTustin2ndOrderLp<T> {
public:
  explicit TTustin2ndOrderLpEnhanced(T step) : TTustin2ndOrderLp<T>(step) { ComputeCoefficients(); }
  void ComputeCoefficients() override {
    TTustin2ndOrderLp<T>::ComputeCoefficients();
    T t = this->step_, w2 = this->w2_, e = this->e_;
    for (TTustinChannel<2, T> *c : {&rateChannel_, &accelerationChannel_}) {
      c->SetA(1, this->a1_);
      c->SetA(2, this->a2_);
    }
    rateChannel_.SetB(0, T(2) * t * w2 / e);
    rateChannel_.SetB(1, 0);
    rateChannel_.SetB(2, -T(2) * t * w2 / e);
    accelerationChannel_.SetB(0, T(4) * w2 / e);
    accelerationChannel_.SetB(1, -T(8) * w2 / e);
    accelerationChannel_.SetB(2, T(4) * w2 / e);
  }
  void Update(T x) override {
    if (this->started_) {
      TTustinChannel<2, T>::Update(x);
      rateChannel_.Update(x);
      accelerationChannel_.Update(x);
    } else {
      this->Follow(x);
    }
    Publish();
  }
  void Reset(T x) override {
    this->Follow(x);
    rateChannel_.Init(x, 0);
    accelerationChannel_.Init(x, 0);
    Publish();
  }
  T *GetValue() override { return &this->value_; }

private:
  void Publish() {
    this->value_ = this->y0_;
    this->rate_ = rateChannel_.GetOutput();
    this->acceleration_ = accelerationChannel_.GetOutput();
  }

  TTustinChannel<2, T> rateChannel_, accelerationChannel_;
};

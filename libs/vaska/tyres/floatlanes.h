// Several floats worked on as one value, for evaluating the tyre models of a
// car's four wheels side by side: the model code is written once against
// these operators and helpers and runs either on plain floats (one wheel)
// or on `Float4` (four wheels, one per lane); wider rows hold several such
// values for the arc tangents and sines. Every operation is the same IEEE
// operation per lane as on a float, so both give the same bits.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// Every function here is always inlined: the evaluations are built for
// several processors in one file, and an out-of-line copy built for one of
// them would pass wide vectors in other registers than a caller built for
// another expects. So no call ever passes them, whatever GCC's -Wpsabi says.
#define LANES_INLINE __attribute__((always_inline)) inline

// The vector types of each width used (a template's own vector_size
// attribute would be applied too late for its overloads).
template <int W> struct LaneVectors;
#define FLOAT_LANES_WIDTH(W)                                                                       \
  template <> struct LaneVectors<W> {                                                              \
    typedef float Floats __attribute__((vector_size(4 * W)));                                      \
    typedef int32_t Ints __attribute__((vector_size(4 * W)));                                      \
  };
FLOAT_LANES_WIDTH(4)
FLOAT_LANES_WIDTH(8)
#undef FLOAT_LANES_WIDTH

// A comparison's result: all bits set in the lanes where it holds.
template <int W> struct Mask {
  using Vector = typename LaneVectors<W>::Ints;
  Vector v;
  friend LANES_INLINE Mask Both(Mask a, Mask b) { return {a.v & b.v}; }
  friend LANES_INLINE Mask Either(Mask a, Mask b) { return {a.v | b.v}; }
  friend LANES_INLINE bool AllLanes(Mask m) {
    int32_t lanes[W], all = -1;
    std::memcpy(lanes, &m.v, sizeof lanes);
    for (int i = 0; i < W; i++) all &= lanes[i];
    return all != 0;
  }
};

template <int W> struct Ints {
  using Vector = typename LaneVectors<W>::Ints;
  Vector v;
  friend LANES_INLINE Ints operator&(Ints a, int b) { return {a.v & b}; }
  friend LANES_INLINE Ints operator+(Ints a, int b) { return {a.v + b}; }
  friend LANES_INLINE Mask<W> NonZero(Ints x) { return {x.v != 0}; }
};

template <int W> struct Floats {
  using Vector = typename LaneVectors<W>::Floats;
  using IntVector = typename Ints<W>::Vector;
  Vector v;

  Floats() = default;
  LANES_INLINE Floats(float x) : v(x - Vector{}) {}
  LANES_INLINE Floats(Vector x) : v(x) {}

  LANES_INLINE float operator[](int lane) const { return v[lane]; }
  LANES_INLINE float &operator[](int lane) { return reinterpret_cast<float *>(&v)[lane]; }
  // Lanes at..at+K-1 as a value of their own, and back.
  template <int K> LANES_INLINE Floats<K> Part(int at) const {
    Floats<K> p;
    std::memcpy(&p.v, reinterpret_cast<const float *>(&v) + at, sizeof p.v);
    return p;
  }
  template <int K> LANES_INLINE void SetPart(int at, Floats<K> p) {
    std::memcpy(reinterpret_cast<float *>(&v) + at, &p.v, sizeof p.v);
  }

  LANES_INLINE Floats operator-() const { return {-v}; }
  friend LANES_INLINE Floats operator+(Floats a, Floats b) { return {a.v + b.v}; }
  friend LANES_INLINE Floats operator-(Floats a, Floats b) { return {a.v - b.v}; }
  friend LANES_INLINE Floats operator*(Floats a, Floats b) { return {a.v * b.v}; }
  friend LANES_INLINE Floats operator/(Floats a, Floats b) { return {a.v / b.v}; }
  LANES_INLINE Floats &operator*=(Floats b) { return *this = *this * b; }
  friend LANES_INLINE Mask<W> operator<(Floats a, Floats b) { return {a.v < b.v}; }
  friend LANES_INLINE Mask<W> operator<=(Floats a, Floats b) { return {a.v <= b.v}; }
  friend LANES_INLINE Mask<W> operator>(Floats a, Floats b) { return {a.v > b.v}; }
  friend LANES_INLINE Mask<W> operator>=(Floats a, Floats b) { return {a.v >= b.v}; }

  // The helpers below, for floats as for one float.
  friend LANES_INLINE constexpr int LaneCount(Floats) { return W; }
  friend LANES_INLINE float Lane(const Floats &x, int lane) { return x[lane]; }
  friend LANES_INLINE float &Lane(Floats &x, int lane) { return x[lane]; }
  friend LANES_INLINE Floats Select(Mask<W> take, Floats a, Floats b) {
    return {(Vector)((Bits(a) & take.v) | (Bits(b) & ~take.v))};
  }
  friend LANES_INLINE Floats Abs(Floats x) { return {(Vector)(Bits(x) & 0x7fffffff)}; }
  friend LANES_INLINE Floats Min(Floats a, Floats b) { return Select(b < a, b, a); }
  friend LANES_INLINE Floats CopySign(Floats magnitude, Floats sign) {
    return {(Vector)((Bits(magnitude) & INT32_MAX) | (Bits(sign) & INT32_MIN))};
  }
  friend LANES_INLINE Floats Sqrt(Floats x) {
    for (int i = 0; i < W; i++) x[i] = std::sqrt(x[i]);
    return x;
  }
  friend LANES_INLINE Floats Exp(Floats x) {
    for (int i = 0; i < W; i++) x[i] = std::exp(x[i]);
    return x;
  }
  friend LANES_INLINE Floats MaxBits(Floats x, float bound) {
    const IntVector ix = Bits(x), ib = Bits(Floats(bound)), larger = ix > ib;
    return {(Vector)((ix & larger) | (ib & ~larger))};
  }
  friend LANES_INLINE Ints<W> ToInt(Floats x) { return {__builtin_convertvector(x.v, IntVector)}; }

private:
  LANES_INLINE static IntVector Bits(Floats x) { return (IntVector)x.v; } // the same bits
};

using Float4 = Floats<4>;

LANES_INLINE constexpr int LaneCount(float) { return 1; }
LANES_INLINE float &Lane(float &x, int) { return x; }
LANES_INLINE float Lane(const float &x, int) { return x; }
LANES_INLINE bool Both(bool a, bool b) { return a && b; }
LANES_INLINE bool Either(bool a, bool b) { return a || b; }
LANES_INLINE bool AllLanes(bool m) { return m; }
LANES_INLINE float Select(bool take, float a, float b) { return take ? a : b; }
LANES_INLINE float Abs(float x) { return std::fabs(x); }
// As std::min: the first unless the second is smaller.
LANES_INLINE float Min(float a, float b) { return b < a ? b : a; }
LANES_INLINE float CopySign(float magnitude, float sign) { return std::copysign(magnitude, sign); }
LANES_INLINE float Sqrt(float x) { return std::sqrt(x); }
LANES_INLINE float Exp(float x) { return std::exp(x); }
// The larger of a non-negative x and a positive bound, compared as integers
// (the same order for such floats), which the compiler cannot fold away.
LANES_INLINE float MaxBits(float x, float bound) {
  const int32_t ix = std::bit_cast<int32_t>(x), ib = std::bit_cast<int32_t>(bound);
  return std::bit_cast<float>(ix > ib ? ix : ib);
}
// Rounded-to-integer values (already integral) and their bit tests.
LANES_INLINE int ToInt(float x) { return int(x); }
LANES_INLINE bool NonZero(int x) { return x != 0; }

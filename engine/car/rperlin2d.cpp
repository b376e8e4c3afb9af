// Road noise: simplex and value noise summed over octaves with dead zones.
#include "engine/car/rperlin2d.h"

#include "vendax/core/log.h"

#include <cmath>

namespace {

// Ken Perlin's permutation of his improved noise.
const uint8_t REFERENCE[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180};

// The 256 values are stored twice so that Noise can add cell offsets to a value read from the
// table without wrapping the sum: its largest index is 255 + 1 + 255 = 511.
struct PermutationTable {
  uint8_t p[512];
  PermutationTable() {
    for (int i = 0; i < 512; i++) p[i] = REFERENCE[i & 255];
  }
};

const PermutationTable &Table() {
  static const PermutationTable table; // filled once, before any thread reads it
  return table;
}

// Twelve entries to match the % 12 in Noise; the four diagonals appear once, the four axis
// directions twice.
const int GRAD[12][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0},
                         {1, 0}, {-1, 0}, {0, 1},  {0, -1},  {0, 1}, {0, -1}};

// F2 skews a point onto the square grid that numbers the simplex cells and G2 undoes it; the two
// belong together.
constexpr float F2 = 0.36602542f; // (sqrt 3 - 1) / 2
constexpr float G2 = 0.21132487f; // (3 - sqrt 3) / 6

// One corner's share is its gradient dotted with the offset, faded by the fourth power of t, so it
// reaches zero smoothly at a squared distance of 0.5. For offset (0.5, 0) and gradient (1, 0), t
// is 0.25 and the share 0.0039 * 0.5 = 0.00195.
float Corner(int g, float x, float y) {
  float t = 0.5f - x * x - y * y;
  if (t < 0) return 0;
  t *= t;
  return t * t * (float(GRAD[g][0]) * x + float(GRAD[g][1]) * y);
}

// Lattice noise in -1..1; 32-bit wrap-around on purpose.
float Lattice(int32_t x, int32_t y) {
  uint32_t n = uint32_t(x) + 57u * uint32_t(y);
  n = (n << 13) ^ n;
  // The mask leaves 0..2^31-1, so the division by 2^30 gives 0..2 and the result runs from 1 down
  // to -1.
  const uint32_t v = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
  return 1.0f - float(v) / 1073741824.0f;
}

// The weights 4/16 + 4/8 + 1/4 add up to 1, so the blend stays within -1..1.
float Smoothed(int32_t x, int32_t y) {
  const float corners =
      Lattice(x - 1, y - 1) + Lattice(x + 1, y - 1) + Lattice(x - 1, y + 1) + Lattice(x + 1, y + 1);
  const float sides = Lattice(x - 1, y) + Lattice(x + 1, y) + Lattice(x, y - 1) + Lattice(x, y + 1);
  return corners / 16 + sides / 8 + Lattice(x, y) / 4;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

} // namespace

RPerlin2D::RPerlin2D(int32_t noiseMode) : mode(noiseMode) {
  Table();
  UpdateFrequencies();
  SetPersistence(persistence);
}

const uint8_t *RPerlin2D::Permutation() { return Table().p; }

// A divisor below 1 raises each further octave: base 1 and divisor 0.5 give 1, 2, 4, 8. All four
// entries are rewritten, so a value from SetFrequency lasts only until the base or the divisor is
// set again.
void RPerlin2D::UpdateFrequencies() {
  float f = baseFrequency;
  for (int i = 0; i < MAX_OCTAVES; i++, f /= frequencyDivisor) frequency[i] = f;
}

void RPerlin2D::SetFrequency(int32_t octave, float f) {
  if (octave < 0 || octave >= octaveCount) {
    qwarn("RPerlin2D:SetFrequency(); octave %d out of range (0..%d)", octave, octaveCount - 1);
    return;
  }
  frequency[octave] = f;
}

void RPerlin2D::SetAmplitude(int32_t octave, float a) {
  if (octave < 0 || octave >= octaveCount) {
    qwarn("RPerlin2D:SetAmplitude(); octave %d out of range (0..%d)", octave, octaveCount - 1);
    return;
  }
  amplitude[octave] = a;
}

// Outside the table there is nothing to set.
void RPerlin2D::SetThreshold(int32_t octave, float t) {
  // The limit is the table's size, not octaveCount, so a threshold can be set before its octave is
  // switched on.
  if (octave >= 0 && octave < MAX_OCTAVES) threshold[octave] = t;
}

void RPerlin2D::SetOctaves(int32_t n) {
  if (n >= 0 && n <= MAX_OCTAVES) octaveCount = n;
}

void RPerlin2D::SetBaseFrequency(float f) {
  baseFrequency = f;
  UpdateFrequencies();
}

void RPerlin2D::SetFrequencyDivisor(float d) {
  frequencyDivisor = d;
  UpdateFrequencies();
}

void RPerlin2D::SetPersistence(float p) {
  persistence = p;
  float power = 1;
  for (int i = 0; i < MAX_OCTAVES; i++, power *= p) persistencePower[i] = power;
}

float RPerlin2D::Evaluate(float x, float z) const {
  // The noise is mirrored about both axes. With coordinates from zero up, the truncation in
  // ValueNoise equals a floor.
  x = std::fabs(x);
  z = std::fabs(z);
  float sum = 0;
  for (int i = 0; i < octaveCount; i++) {
    const float fx = frequency[i] * x, fz = frequency[i] * z;
    const float n = amplitude[i] * (mode ? Noise(fx * 0.15f, fz * 0.15f) : ValueNoise(fx, fz));
    // Taking the threshold off what passes it avoids a jump at the edge of the dead zone: with
    // threshold 0.2, 0.5 adds 0.3, -0.5 adds -0.3 and 0.1 adds nothing.
    if (n > threshold[i])
      sum += n - threshold[i];
    else if (n < -threshold[i])
      sum += n + threshold[i];
  }
  return sum;
}

float RPerlin2D::Noise(float x, float y) {
  const uint8_t *perm = Table().p;
  const float s = (x + y) * F2;
  // Floor, not truncation, so that cells keep their size across zero.
  const int i = int(std::floor(x + s)), j = int(std::floor(y + s));
  const float t = float(i + j) * G2;
  const float x0 = x - (float(i) - t), y0 = y - (float(j) - t);
  // The larger offset tells which of the cell's two triangles holds the point, and so the middle
  // corner. For (0.5, 0) the cell is (0, 0), the offsets are 0.5 and 0, and the middle corner is
  // (1, 0).
  const int i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
  const float x1 = x0 - float(i1) + G2, y1 = y0 - float(j1) + G2;
  const float x2 = x0 - 1 + 2 * G2, y2 = y0 - 1 + 2 * G2;
  // The pattern repeats every 256 cells; the mask also brings negative cells into 0..255.
  const int ii = i & 255, jj = j & 255;
  const int g0 = perm[ii + perm[jj]] % 12;
  const int g1 = perm[ii + i1 + perm[jj + j1]] % 12;
  const int g2 = perm[ii + 1 + perm[jj + 1]] % 12;
  return -30.0f * (Corner(g0, x0, y0) + Corner(g1, x1, y1) + Corner(g2, x2, y2));
}

float RPerlin2D::ValueNoise(float x, float y) {
  const int32_t ix = int32_t(x), iy = int32_t(y); // truncation, as the lattice is laid
  const float fx = x - float(ix), fy = y - float(iy);
  const float a = Lerp(Smoothed(ix, iy), Smoothed(ix + 1, iy), fx);
  const float b = Lerp(Smoothed(ix, iy + 1), Smoothed(ix + 1, iy + 1), fx);
  return Lerp(a, b, fy);
}

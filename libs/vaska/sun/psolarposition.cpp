/*
 * Computes where the sun stands for an observer and, on request, the incidence on a tilted
 * surface, the equation of time and the day's rise, transit and set. PCalculateSolarPosition
 * validates first, then runs Geocentric and Topocentric in that order, because each reads what the
 * one before stored in the caller's struct. RiseTransitSet runs Geocentric again on a copy of that
 * struct, once for the sidereal time and once for each of three days. The public step functions
 * work on plain values and keep no state.
 */
#include "vaska/sun/psolarposition.h"

#include "vaska/sun/psolarterms.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double PI = 3.1415926535897932384626433832795028841971;
constexpr double SUN_RADIUS = 0.26667;
constexpr double NO_RISE = -99999;

double Rad(double deg) { return deg * PI / 180; }
double Deg(double rad) { return rad * 180 / PI; }

// Wraps into 0 to 360. trunc keeps the sign, so a negative remainder needs one more turn: -30
// stays -30 and becomes 330.
double Limit360(double deg) {
  double d = 360 * (deg / 360 - std::trunc(deg / 360));
  return d < 0 ? d + 360 : d;
}

// Wraps to the nearest turn, keeping the sign: 350 becomes -10 and -190 becomes 170.
double Limit180Pm(double deg) {
  double d = 360 * (deg / 360 - std::trunc(deg / 360));
  if (d < -180)
    d += 360;
  else if (d > 180)
    d -= 360;
  return d;
}

double Limit180(double deg) {
  double d = 180 * (deg / 180 - std::trunc(deg / 180));
  return d < 0 ? d + 180 : d;
}

// Keeps the fraction of a day, so -0.2, which lies in the day before, becomes 0.8.
double Limit01(double v) {
  double f = v - std::trunc(v);
  return f < 0 ? f + 1 : f;
}

// The equation of time is a difference of wrapped angles and may be a whole turn off, which is
// 1440 minutes: 1435 becomes -5.
double Limit20Minutes(double minutes) {
  if (minutes < -20) return minutes + 1440;
  if (minutes > 20) return minutes - 1440;
  return minutes;
}

template <size_t N> double Sum(const PSolarTerm (&terms)[N], double jme) {
  double s = 0;
  for (const PSolarTerm &t : terms) s += t.a * std::cos(t.b + t.c * jme);
  return s;
}

// sum_i S_i * jme^i / 1e8
double Poly(const double *sums, int n, double jme) {
  double s = 0;
  // Horner's scheme from the highest power down, so sums[0] is added last and is not multiplied by
  // jme.
  for (int i = n - 1; i >= 0; i--) s = s * jme + sums[i];
  return s / 1e8;
}

// The first failing check decides the code, so the order of the tests is part of the result; the
// codes do not rise with it.
int Validate(const PSolarPositionData &s) {
  if (s.year < -2000 || s.year > 6000) return 1;
  if (s.month < 1 || s.month > 12) return 2;
  if (s.day < 1 || s.day > 31) return 3;
  if (s.hour < 0 || s.hour > 24) return 4;
  if (s.minute < 0 || s.minute > 59) return 5;
  if (s.second < 0 || s.second > 59) return 6;
  if (s.pressure < 0 || s.pressure > 5000) return 12;
  if (s.temperature <= -273 || s.temperature > 6000) return 13;
  // Hour 24 is accepted only as 24:00:00. These tests follow pressure and temperature, so a bad
  // pressure is reported before 24:05.
  if (s.hour == 24 && s.minute > 0) return 5;
  if (s.hour == 24 && s.second > 0) return 6;
  if (std::fabs(s.deltaT) > 8000) return 7;
  if (std::fabs(s.timeZone) > 12) return 8;
  if (std::fabs(s.longitude) > 180) return 9;
  if (std::fabs(s.latitude) > 90) return 10;
  if (std::fabs(s.atmosRefract) > 5) return 16;
  if (s.elevation < -6500000) return 11;
  // The surface angles matter only to the incidence, so other functions accept whatever they hold.
  if (s.function == PSolarPositionData::ZA_INC || s.function == PSolarPositionData::ZA_ALL) {
    if (std::fabs(s.slope) > 360) return 14;
    if (std::fabs(s.azmRotation) > 360) return 15;
  }
  return 0;
}

// Julian day through apparent sidereal time and the geocentric sun: the part
// that rise, transit and set repeat for other instants.
void Geocentric(PSolarPositionData &s) {
  // Two time scales run side by side: jd and jc drive the sidereal time, while jde, jce and jme
  // include deltaT and drive the earth's orbit and the nutation.
  s.jc = (s.jd - 2451545.0) / 36525.0;
  s.jde = s.jd + s.deltaT / 86400.0;
  s.jce = (s.jde - 2451545.0) / 36525.0;
  s.jme = s.jce / 10.0;
  s.l = PSolarEarthLongitude(s.jme);
  s.b = PSolarEarthLatitude(s.jme);
  s.r = PSolarEarthRadius(s.jme);
  // Seen from the earth, the sun lies opposite to the earth seen from the sun, hence the half turn
  // here and the changed sign of the latitude. l is below 360, so one subtraction is enough.
  s.theta = s.l + 180.0;
  if (s.theta >= 360.0) s.theta -= 360.0;
  s.beta = -s.b;
  double x[5];
  PSolarNutationArguments(s.jce, x);
  s.x0 = x[0], s.x1 = x[1], s.x2 = x[2], s.x3 = x[3], s.x4 = x[4];
  PSolarNutation(s.jce, x, &s.delPsi, &s.delEpsilon);
  s.epsilon0 = PSolarMeanObliquity(s.jme);
  // The mean obliquity comes in arcseconds and the nutation in degrees, so only the first is
  // divided by 3600.
  s.epsilon = s.epsilon0 / 3600.0 + s.delEpsilon;
  s.delTau = -20.4898 / (3600.0 * s.r);
  s.lamda = s.theta + s.delPsi + s.delTau;
  s.nu0 = PSolarGreenwichSiderealTime(s.jd, s.jc);
  s.nu = s.nu0 + s.delPsi * std::cos(Rad(s.epsilon));
  s.alpha = PSolarRightAscension(s.lamda, s.epsilon, s.beta);
  s.delta = PSolarDeclination(s.beta, s.epsilon, s.lamda);
}

// Moves the sun from the earth's centre to the observer. It reads nu, alpha, delta and r, so
// Geocentric must have filled them for the same instant.
void Topocentric(PSolarPositionData &s) {
  s.h = Limit360(s.nu + s.longitude - s.alpha);
  s.xi = 8.794 / (3600.0 * s.r);

  double lat = Rad(s.latitude), xi = Rad(s.xi), hRad = Rad(s.h), delta = Rad(s.delta);
  // u is the latitude reduced for the earth's flattening. x and y place the observer relative to
  // the axis and the equatorial plane, in earth radii, with the elevation in metres scaled to
  // match.
  double u = std::atan(0.99664719 * std::tan(lat));
  double x = std::cos(u) + s.elevation * std::cos(lat) / 6378140.0;
  double y = 0.99664719 * std::sin(u) + s.elevation * std::sin(lat) / 6378140.0;
  double den = std::cos(delta) - x * std::sin(xi) * std::cos(hRad);
  double delAlpha = std::atan2(-x * std::sin(xi) * std::sin(hRad), den);
  s.delAlpha = Deg(delAlpha);
  s.deltaPrime = Deg(std::atan2((std::sin(delta) - y * std::sin(xi)) * std::cos(delAlpha), den));
  s.alphaPrime = s.alpha + s.delAlpha;
  s.hPrime = s.h - s.delAlpha;

  double dp = Rad(s.deltaPrime), hp = Rad(s.hPrime);
  s.e0 = Deg(std::asin(std::sin(lat) * std::sin(dp) + std::cos(lat) * std::cos(dp) * std::cos(hp)));
  s.delE = PSolarRefraction(s.pressure, s.temperature, s.atmosRefract, s.e0);
  s.e = s.e0 + s.delE;
  s.zenith = 90.0 - s.e;
  // atan2 keeps the quadrant and gives -180 to 180 from south; adding 180 below turns that into 0
  // to 360 from north, so 14.34 becomes 194.34.
  s.azimuthAstro =
      Deg(std::atan2(std::sin(hp), std::cos(hp) * std::sin(lat) - std::tan(dp) * std::cos(lat)));
  s.azimuth = s.azimuthAstro + 180.0;
}

void NoRise(PSolarPositionData &s) {
  s.srha = s.ssha = s.sta = NO_RISE;
  s.suntransit = s.sunrise = s.sunset = NO_RISE;
}

// Interpolated right ascension or declination at fraction n of the day from
// the values of the day before, the day and the day after.
double Interpolate(const double v[3], double n) {
  double a = v[1] - v[0], b = v[2] - v[1];
  // Right ascension jumps at 360. From 359.5 to 0.4 the difference is -359.1, and Limit01 turns it
  // into the true step of 0.9.
  if (std::fabs(a) >= 2.0) a = Limit01(a);
  if (std::fabs(b) >= 2.0) b = Limit01(b);
  // The parabola passes through the three days: n = 0 gives v[1] and n = 1 gives v[1] + b, the
  // next day's value.
  return v[1] + n * (a + b + (b - a) * n) / 2.0;
}

void RiseTransitSet(PSolarPositionData &s) {
  // Work on a copy, so the caller's intermediate values stay those of the requested instant.
  PSolarPositionData day = s;
  day.hour = day.minute = day.second = 0;
  day.timeZone = 0;
  // Midnight in universal time, whatever the observer's zone; the zone is added back only to the
  // final times.
  day.jd = PSolarJulianDay(day.year, day.month, day.day, 0, 0, 0, 0);
  Geocentric(day);
  double nu = day.nu;

  // The three daily positions are taken with deltaT zero, so the interpolation below has to add it
  // to n. The sidereal time above had to be saved before this change.
  day.deltaT = 0;
  day.jd -= 1;
  double alpha[3], delta[3];
  for (int i = 0; i < 3; i++) {
    Geocentric(day);
    alpha[i] = day.alpha;
    delta[i] = day.delta;
    day.jd += 1;
  }

  // Rise and set are when the sun's upper edge appears on the horizon: with 0.5667 of refraction
  // its centre is then at about -0.8334.
  double h0Prime = -(SUN_RADIUS + s.atmosRefract);
  double lat = Rad(s.latitude);
  double m[3];
  m[0] = (alpha[1] - s.longitude - nu) / 360.0;
  double cosH0 = (std::sin(Rad(h0Prime)) - std::sin(lat) * std::sin(Rad(delta[1]))) /
                 (std::cos(lat) * std::cos(Rad(delta[1])));
  // Beyond 1 the sun stays on one side of that altitude all day, and acos would give NaN. Transit
  // is marked as absent as well.
  if (std::fabs(cosH0) > 1.0) {
    NoRise(s);
    return;
  }
  double h0 = Limit180(Deg(std::acos(cosH0)));
  // First estimates as fractions of the day: half the daylight arc before and after transit. They
  // are refined once below.
  m[1] = Limit01(m[0] - h0 / 360.0);
  m[2] = Limit01(m[0] + h0 / 360.0);
  m[0] = Limit01(m[0]);

  double hPrime[3], altitude[3], deltaPrime[3];
  for (int i = 0; i < 3; i++) {
    double nuI = nu + 360.985647 * m[i];
    double n = m[i] + s.deltaT / 86400.0;
    double alphaPrime = Interpolate(alpha, n);
    deltaPrime[i] = Interpolate(delta, n);
    // The hour angle must be the short way round, since the transit correction divides it by a
    // full turn: 359 would shift the time by almost a day instead of by four minutes.
    hPrime[i] = Limit180Pm(nuI + s.longitude - alphaPrime);
    double dp = Rad(deltaPrime[i]);
    altitude[i] = Deg(std::asin(std::sin(lat) * std::sin(dp) +
                                std::cos(lat) * std::cos(dp) * std::cos(Rad(hPrime[i]))));
  }
  s.srha = hPrime[1];
  s.ssha = hPrime[2];
  s.sta = altitude[0];

  // One correction step: the altitude's miss from h0Prime divided by how fast the altitude changes
  // with the day fraction. The sine is negative before transit and positive after, which gives the
  // shift its direction.
  auto riseSet = [&](int i) {
    return m[i] + (altitude[i] - h0Prime) / (360.0 * std::cos(Rad(deltaPrime[i])) * std::cos(lat) *
                                             std::sin(Rad(hPrime[i])));
  };
  // Adding the zone can leave the day, so the sum is wrapped: a sunrise at 0.95 in zone 9 gives
  // 1.325, then 0.325, or 7.8 hours.
  s.suntransit = 24.0 * Limit01(m[0] - hPrime[0] / 360.0 + s.timeZone / 24.0);
  s.sunrise = 24.0 * Limit01(riseSet(1) + s.timeZone / 24.0);
  s.sunset = 24.0 * Limit01(riseSet(2) + s.timeZone / 24.0);
}

} // namespace

double PSolarPow(double x, int n) {
  bool invert = n < 0;
  // Negating as unsigned also works for the smallest int, whose negative does not fit an int.
  unsigned e = invert ? 0u - unsigned(n) : unsigned(n);
  double result = 1;
  // Each set bit of e multiplies in the matching square: for 2 to the 10th, bits 1 and 3 pick 4
  // and 256, giving 1024.
  while (e) {
    if (e & 1) result *= x;
    x *= x;
    e >>= 1;
  }
  return invert ? 1 / result : result;
}

double PSolarJulianDay(int year, int month, int day, int hour, int minute, int second,
                       double timeZone) {
  // The fraction may pass the end of the day and still count correctly: 20:00 in zone -7 adds 27 /
  // 24 = 1.125 days.
  double dayFraction = day + (hour - timeZone + (minute + second / 60.0) / 60.0) / 24.0;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the year.
  if (month < 3) {
    month += 12;
    year--;
  }
  double jd = std::floor(365.25 * (year + 4716.0)) + std::floor(30.6001 * (month + 1)) +
              dayFraction - 1524.5;
  // Later dates get the Gregorian correction: for 2003, a is 20 and the shift is 2 - 20 + 5 = -13
  // days.
  if (jd > 2299160.0) {
    double a = std::floor(year * 0.01);
    jd += 2 - a + std::floor(a / 4);
  }
  return jd;
}

double PSolarEarthLongitude(double jme) {
  double sums[6] = {Sum(SOLAR_L0, jme), Sum(SOLAR_L1, jme), Sum(SOLAR_L2, jme),
                    Sum(SOLAR_L3, jme), Sum(SOLAR_L4, jme), Sum(SOLAR_L5, jme)};
  return Limit360(Deg(Poly(sums, 6, jme)));
}

double PSolarEarthLatitude(double jme) {
  double sums[2] = {Sum(SOLAR_B0, jme), Sum(SOLAR_B1, jme)};
  return Deg(Poly(sums, 2, jme));
}

double PSolarEarthRadius(double jme) {
  double sums[5] = {Sum(SOLAR_R0, jme), Sum(SOLAR_R1, jme), Sum(SOLAR_R2, jme), Sum(SOLAR_R3, jme),
                    Sum(SOLAR_R4, jme)};
  // A distance rather than an angle, so unlike longitude and latitude it is not converted to
  // degrees.
  return Poly(sums, 5, jme);
}

void PSolarNutationArguments(double jce, double x[5]) {
  double t2 = jce * jce, t3 = t2 * jce;
  x[0] = 297.85036 + 445267.111480 * jce - 0.0019142 * t2 + t3 / 189474.0;
  x[1] = 357.52772 + 35999.050340 * jce - 0.0001603 * t2 - t3 / 300000.0;
  x[2] = 134.96298 + 477198.867398 * jce + 0.0086972 * t2 + t3 / 56250.0;
  x[3] = 93.27191 + 483202.017538 * jce - 0.0036825 * t2 + t3 / 327270.0;
  x[4] = 125.04452 - 1934.136261 * jce + 0.0020708 * t2 + t3 / 450000.0;
}

// Sums sines for longitude and cosines for obliquity over the same arguments. The divisor turns
// units of 0.0001 arcsecond into degrees, 10000 * 3600.
void PSolarNutation(double jce, const double x[5], double *delPsi, double *delEpsilon) {
  double psi = 0, eps = 0;
  for (const PNutationTerm &t : SOLAR_NUTATION) {
    double arg = 0;
    for (int j = 0; j < 5; j++) arg += x[j] * t.y[j];
    arg = Rad(arg);
    psi += (t.a + t.b * jce) * std::sin(arg);
    eps += (t.c + t.d * jce) * std::cos(arg);
  }
  *delPsi = psi / 36000000.0;
  *delEpsilon = eps / 36000000.0;
}

// Returns arcseconds, unlike its neighbours; the polynomial runs in units of ten millennia.
double PSolarMeanObliquity(double jme) {
  static const double k[] = {84381.448, -4680.93, -1.55, 1999.25, -51.38, -249.67,
                             -39.05,    7.12,     27.87, 5.79,    2.45};
  double u = jme / 10.0, s = 0;
  for (int i = int(std::size(k)) - 1; i >= 0; i--) s = s * u + k[i];
  return s;
}

double PSolarGreenwichSiderealTime(double jd, double jc) {
  return Limit360(280.46061837 + 360.98564736629 * (jd - 2451545.0) +
                  jc * jc * (0.000387933 - jc / 38710000.0));
}

double PSolarRightAscension(double lamda, double epsilon, double beta) {
  double l = Rad(lamda), e = Rad(epsilon), b = Rad(beta);
  return Limit360(
      Deg(std::atan2(std::sin(l) * std::cos(e) - std::tan(b) * std::sin(e), std::cos(l))));
}

double PSolarDeclination(double beta, double epsilon, double lamda) {
  double b = Rad(beta), e = Rad(epsilon), l = Rad(lamda);
  return Deg(std::asin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l)));
}

double PSolarRefraction(double pressure, double temperature, double atmosRefract, double e0) {
  // Once the whole disc is below the refracted horizon, no correction applies.
  if (e0 < -(SUN_RADIUS + atmosRefract)) return 0;
  // At 1010 millibars and 10 degrees both ratios are 1; the 60 turns arcminutes into degrees.
  return (pressure / 1010.0) * (283.0 / (273.0 + temperature)) * 1.02 /
         (60.0 * std::tan(Rad(e0 + 10.3 / (e0 + 5.11))));
}

// Both azimuths are measured from south, so their difference is the angle between sun and surface.
// A slope of 0 gives back the zenith angle.
double PSolarIncidence(double zenith, double azimuthAstro, double azmRotation, double slope) {
  double z = Rad(zenith), s = Rad(slope);
  return Deg(std::acos(std::cos(z) * std::cos(s) +
                       std::sin(s) * std::sin(z) * std::cos(Rad(azimuthAstro - azmRotation))));
}

double PSolarSunMeanLongitude(double jme) {
  return Limit360(280.4664567 + 360007.6982779 * jme + 0.03032028 * PSolarPow(jme, 2) +
                  PSolarPow(jme, 3) / 49931.0 - PSolarPow(jme, 4) / 15300.0 -
                  PSolarPow(jme, 5) / 2000000.0);
}

// Fields that the chosen function does not ask for keep the caller's values. An invalid input
// returns before the first write.
int PCalculateSolarPosition(PSolarPositionData *spa) {
  PSolarPositionData &s = *spa;
  int code = Validate(s);
  if (code) return code;
  s.jd = PSolarJulianDay(s.year, s.month, s.day, s.hour, s.minute, s.second, s.timeZone);
  Geocentric(s);
  Topocentric(s);
  if (s.function == PSolarPositionData::ZA_INC || s.function == PSolarPositionData::ZA_ALL)
    s.incidence = PSolarIncidence(s.zenith, s.azimuthAstro, s.azmRotation, s.slope);
  if (s.function == PSolarPositionData::ZA_RTS || s.function == PSolarPositionData::ZA_ALL) {
    double m = PSolarSunMeanLongitude(s.jme);
    // The earth turns one degree in four minutes, hence the factor.
    s.eot = Limit20Minutes(4.0 * (m - 0.0057183 - s.alpha + s.delPsi * std::cos(Rad(s.epsilon))));
    RiseTransitSet(s);
  }
  return 0;
}

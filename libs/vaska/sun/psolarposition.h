// The sun's position for a place, date and time (the solar position
// algorithm of Reda and Andreas, 2004), with sunrise, transit and sunset and
// the incidence angle on a tilted surface. Angles in degrees.
#pragma once

struct PSolarPositionData {
  enum { ZA = 0, ZA_INC = 1, ZA_RTS = 2, ZA_ALL = 3 }; // function

  // Inputs
  int year;            // -2000 .. 6000
  int month;           // 1 .. 12
  int day;             // 1 .. 31
  int hour;            // 0 .. 24, observer's local time
  int minute;          // 0 .. 59
  int second;          // 0 .. 59
  double deltaT;       // TT - UT, seconds
  double timeZone;     // hours east of Greenwich
  double longitude;    // east positive
  double latitude;     // north positive
  double elevation;    // metres
  double pressure;     // millibars, annual average
  double temperature;  // degrees Celsius, annual average
  double slope;        // surface slope from horizontal
  double azmRotation;  // surface azimuth rotation from south, east negative
  double atmosRefract; // refraction at sunrise and sunset (0.5667 typical)
  int function;

  // Intermediate values, in the order the algorithm produces them
  double jd, jc, jde, jce, jme;
  double l, b, r;            // heliocentric longitude, latitude, radius (AU)
  double theta, beta;        // geocentric longitude, latitude
  double x0, x1, x2, x3, x4; // nutation arguments
  double delPsi, delEpsilon;
  double epsilon0, epsilon;
  double delTau;
  double lamda;                          // apparent sun longitude
  double nu0, nu;                        // Greenwich mean and apparent sidereal time
  double alpha, delta;                   // geocentric right ascension, declination
  double h;                              // observer hour angle
  double xi;                             // equatorial horizontal parallax
  double delAlpha;                       // parallax in right ascension
  double deltaPrime, alphaPrime, hPrime; // topocentric
  double e0, delE, e;                    // elevation without, the refraction correction, with
  double eot;                            // equation of time, minutes
  double srha, ssha;                     // sunrise and sunset hour angles
  double sta;                            // sun transit altitude

  // Outputs
  double zenith;
  double azimuthAstro; // westward from south, -180 .. 180
  double azimuth;      // eastward from north, 0 .. 360
  double incidence;
  double suntransit, sunrise, sunset; // local time, fractional hours
};

// 0, or the number of the first invalid input (nothing computed then).
int PCalculateSolarPosition(PSolarPositionData *spa);

// The steps, one per quantity.
double PSolarPow(double x, int n); // by squaring; a negative n gives the reciprocal
double PSolarJulianDay(int year, int month, int day, int hour, int minute, int second,
                       double timeZone);
double PSolarEarthLongitude(double jme);
double PSolarEarthLatitude(double jme);
double PSolarEarthRadius(double jme);
void PSolarNutationArguments(double jce, double x[5]);
void PSolarNutation(double jce, const double x[5], double *delPsi, double *delEpsilon);
double PSolarMeanObliquity(double jme);
double PSolarGreenwichSiderealTime(double jd, double jc);
double PSolarRightAscension(double lamda, double epsilon, double beta);
double PSolarDeclination(double beta, double epsilon, double lamda);
double PSolarRefraction(double pressure, double temperature, double atmosRefract, double e0);
double PSolarIncidence(double zenith, double azimuthAstro, double azmRotation, double slope);
double PSolarSunMeanLongitude(double jme);

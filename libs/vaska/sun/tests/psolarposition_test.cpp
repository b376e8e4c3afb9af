/*
 * Checks the solar position code in three independent ways: against a printed example, against
 * libnova at other places and dates, and its term tables against a text file. Further tests fix
 * the order of validation, the marker for days without sunrise and the integer power. Example
 * supplies the valid input that the worked example, validation and polar tests start from, each
 * changing its own copy.
 */
#include "vaska/sun/psolarposition.h"
#include "vaska/sun/psolarterms.h"

#include <gtest/gtest.h>
#include <libnova/julian_day.h>
#include <libnova/precession.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The published worked example: Golden, Colorado, 17 October 2003.
PSolarPositionData Example(int function) {
  // Zeroing the struct gives the outputs a defined value before the calculation fills them.
  PSolarPositionData s{};
  s.year = 2003, s.month = 10, s.day = 17;
  s.hour = 12, s.minute = 30, s.second = 30;
  s.timeZone = -7.0;
  s.deltaT = 67;
  s.longitude = -105.1786;
  s.latitude = 39.742476;
  s.elevation = 1830.14;
  s.pressure = 820;
  s.temperature = 11;
  s.slope = 30;
  s.azmRotation = -10;
  s.atmosRefract = 0.5667;
  s.function = function;
  return s;
}

TEST(PSolarPosition, ReproducesThePublishedExample) {
  // ZA_ALL is needed because the table below also checks the incidence and the sun times, which
  // other functions leave out in part.
  PSolarPositionData s = Example(PSolarPositionData::ZA_ALL);
  ASSERT_EQ(PCalculateSolarPosition(&s), 0);
  struct {
    const char *name;
    double value, expected, tolerance; // half a unit of the last printed digit
  } values[] = {
      {"julian day", s.jd, 2452930.312847, 5e-7},
      {"heliocentric longitude", s.l, 24.0182616917, 5e-11},
      {"heliocentric latitude", s.b, -0.0001011219, 5e-11},
      {"radius vector", s.r, 0.9965422974, 5e-11},
      {"geocentric longitude", s.theta, 204.0182616917, 5e-10},
      {"geocentric latitude", s.beta, 0.0001011219, 5e-11},
      {"nutation in longitude", s.delPsi, -0.00399840, 5e-9},
      {"nutation in obliquity", s.delEpsilon, 0.00166657, 5e-9},
      {"true obliquity", s.epsilon, 23.440465, 5e-7},
      {"apparent longitude", s.lamda, 204.0085519281, 5e-10},
      {"apparent sidereal time", s.nu, 318.5119, 5e-5},
      {"right ascension", s.alpha, 202.22741, 5e-6},
      {"declination", s.delta, -9.31434, 5e-6},
      {"topocentric right ascension", s.alphaPrime, 202.22704, 5e-6},
      {"topocentric declination", s.deltaPrime, -9.316179, 5e-7},
      {"elevation without refraction", s.e0, 39.872046, 5e-7},
      {"refraction correction", s.delE, 0.016332, 5e-7},
      {"elevation", s.e, 39.888378, 5e-7},
      {"zenith", s.zenith, 50.11162, 5e-6},
      {"azimuth", s.azimuth, 194.34024, 5e-6},
      {"incidence", s.incidence, 25.18700, 5e-6},
      {"sun transit", s.suntransit, 11.768045, 5e-7},
      {"sunrise", s.sunrise, 6.212067, 5e-7},
      {"sunset", s.sunset, 17.338667, 5e-7},
  };
  for (auto &v : values) EXPECT_NEAR(v.value, v.expected, v.tolerance) << v.name;
  // The two azimuths differ by a half turn, so this ties the one missing from the table to the one
  // checked there.
  EXPECT_NEAR(s.azimuthAstro, s.azimuth - 180, 1e-12);
}

// Each case spoils the valid example and expects the code of the first check that fails. Hour 24
// with minute 1 keeps the example's 30 seconds, so it breaks two rules and must report the minute.
// The last two cases break two unrelated rules to fix which one wins. The slope of 400 passes with
// function 0 and fails with function 1, since only the latter uses it.
TEST(PSolarPosition, ValidatesInOrder) {
  struct Case {
    const char *what;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*change)(PSolarPositionData &);
    int function, code;
  } cases[] = {
      {"year", [](PSolarPositionData &s) { s.year = 6001; }, 0, 1},
      {"month 0", [](PSolarPositionData &s) { s.month = 0; }, 0, 2},
      {"day", [](PSolarPositionData &s) { s.day = 32; }, 0, 3},
      {"hour", [](PSolarPositionData &s) { s.hour = 25; }, 0, 4},
      {"minute", [](PSolarPositionData &s) { s.minute = 60; }, 0, 5},
      {"second", [](PSolarPositionData &s) { s.second = -1; }, 0, 6},
      {"pressure", [](PSolarPositionData &s) { s.pressure = 5001; }, 0, 12},
      {"temperature", [](PSolarPositionData &s) { s.temperature = -273; }, 0, 13},
      {"hour 24 minute 1", [](PSolarPositionData &s) { s.hour = 24, s.minute = 1; }, 0, 5},
      {"hour 24 second 1", [](PSolarPositionData &s) { s.hour = 24, s.minute = 0, s.second = 1; },
       0, 6},
      {"hour 24 exactly", [](PSolarPositionData &s) { s.hour = 24, s.minute = 0, s.second = 0; }, 0,
       0},
      {"delta T", [](PSolarPositionData &s) { s.deltaT = 8001; }, 0, 7},
      {"time zone", [](PSolarPositionData &s) { s.timeZone = -12.5; }, 0, 8},
      {"longitude", [](PSolarPositionData &s) { s.longitude = 181; }, 0, 9},
      {"latitude", [](PSolarPositionData &s) { s.latitude = -91; }, 0, 10},
      {"refraction", [](PSolarPositionData &s) { s.atmosRefract = 6; }, 0, 16},
      {"elevation", [](PSolarPositionData &s) { s.elevation = -6500001; }, 0, 11},
      {"slope without incidence", [](PSolarPositionData &s) { s.slope = 400; }, 0, 0},
      {"slope", [](PSolarPositionData &s) { s.slope = 400; }, 1, 14},
      {"azimuth rotation", [](PSolarPositionData &s) { s.azmRotation = -361; }, 3, 15},
      {"month before pressure", [](PSolarPositionData &s) { s.month = 13, s.pressure = -1; }, 0, 2},
      {"pressure before hour 24",
       [](PSolarPositionData &s) { s.hour = 24, s.minute = 5, s.pressure = -1; }, 0, 12},
  };
  // Every case starts from a fresh example, so that changes do not add up.
  for (const Case &c : cases) {
    PSolarPositionData s = Example(c.function);
    c.change(s);
    // A value that the calculation would overwrite: if it survives, the call returned before
    // computing the angles.
    s.zenith = -1;
    EXPECT_EQ(PCalculateSolarPosition(&s), c.code) << c.what;
    if (c.code) {
      EXPECT_EQ(s.zenith, -1) << c.what << ": nothing computed";
    }
  }
}

// At latitude 80 in late December the cosine of the sunrise hour angle comes out near 2.4. No such
// angle exists, so all six fields must hold the marker.
TEST(PSolarPosition, PolarNightHasNoRiseOrSet) {
  PSolarPositionData s = Example(PSolarPositionData::ZA_RTS);
  s.latitude = 80;
  s.month = 12;
  s.day = 21;
  ASSERT_EQ(PCalculateSolarPosition(&s), 0);
  // The marker is assigned and not computed, so exact comparison is right.
  for (double v : {s.suntransit, s.sunrise, s.sunset, s.srha, s.ssha, s.sta}) EXPECT_EQ(v, -99999);
}

// Covers both hemispheres, zones east and west, and several seasons, so that a wrong sign in
// longitude, latitude or time zone shows up.
TEST(PSolarPosition, AgreesWithLibnovaElsewhere) {
  struct Place {
    int y, mo, d, h, mi;
    double tz, lon, lat;
  } places[] = {
      {2024, 6, 21, 12, 0, 2, 13.4, 52.5},     // Berlin, midsummer noon
      {2019, 1, 5, 7, 45, 9, 139.7, 35.7},     // Tokyo, a winter morning
      {2010, 3, 20, 15, 30, -3, -46.6, -23.5}, // Sao Paulo, an equinox afternoon
      {1985, 9, 1, 18, 10, 10, 151.2, -33.9},  // Sydney, evening
      {2031, 11, 30, 10, 0, -8, -122.4, 37.8}, // San Francisco
  };
  for (auto &p : places) {
    // Elevation, deltaT and refraction stay zero, and function stays ZA. The remaining difference
    // includes the sun's parallax, at most about 0.0025 degrees, which fits the tolerance of 0.01.
    PSolarPositionData s{};
    s.year = p.y, s.month = p.mo, s.day = p.d, s.hour = p.h, s.minute = p.mi;
    s.timeZone = p.tz, s.longitude = p.lon, s.latitude = p.lat;
    s.pressure = 1010, s.temperature = 10;
    ASSERT_EQ(PCalculateSolarPosition(&s), 0);

    // Take the Julian day from the result, so that both libraries work on the same instant and the
    // zone is converted only once.
    double jd = s.jd;
    // libnova gives the sun referred to the J2000 equinox; ours is of date.
    ln_equ_posn j2000, equ;
    ln_get_solar_equ_coords(jd, &j2000);
    // Without this step the right ascension would be off by the precession since 2000, about 0.3
    // degrees for the date in 2024.
    ln_get_equ_prec(&j2000, jd, &equ);
    ln_lnlat_posn observer{p.lon, p.lat};
    ln_hrz_posn hrz;
    ln_get_hrz_from_equ(&equ, &observer, jd, &hrz);
    // libnova: geocentric, no refraction, azimuth westward from south.
    EXPECT_NEAR(s.e0, hrz.alt, 0.01) << p.y;
    // Bring both azimuths into 0 to 360 first, as ours can be negative.
    double az = std::fmod(hrz.az + 360.0, 360.0);
    double diff = std::fabs(std::fmod(s.azimuthAstro + 360.0, 360.0) - az);
    // Angles on either side of north are close although their numbers are not: 359.995 and 0.002
    // differ by 359.993, and the shorter way round is 0.007.
    EXPECT_LT(std::min(diff, 360 - diff), 0.01) << p.y;
    double dra = std::fabs(s.alpha - equ.ra);
    // Right ascension wraps at 360 too and needs the same care near the March equinox.
    EXPECT_LT(std::min(dra, 360 - dra), 0.01) << p.y;
    EXPECT_NEAR(s.delta, equ.dec, 0.01) << p.y;
  }
}

// Covers an even and an odd exponent, the reciprocal for a negative one, a negative base, and
// exponent 0, where the loop does not run.
TEST(PSolarPosition, PowerBySquaring) {
  EXPECT_DOUBLE_EQ(PSolarPow(2, 10), 1024);
  EXPECT_DOUBLE_EQ(PSolarPow(2, -3), 0.125);
  EXPECT_DOUBLE_EQ(PSolarPow(-3, 3), -27);
  EXPECT_DOUBLE_EQ(PSolarPow(7, 0), 1);
}

// The compiled tables hold the published numbers exactly.
TEST(PSolarTerms, EqualThePublishedTables) {
  std::ifstream in(VELKOR_TEST_DIR "/data/solar-position-terms.txt");
  // Stop here if the file cannot be opened, rather than report every table as having the wrong
  // size.
  ASSERT_TRUE(in);
  std::map<std::string, std::vector<std::vector<double>>> sections;
  std::string line, current;
  // Blank lines and lines starting with # are skipped, a bracketed line opens a section, and any
  // other line is a row of numbers for the current section.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Drops the two brackets: "[L0]" has four characters, and the two from index 1 are "L0".
      current = line.substr(1, line.size() - 2);
      continue;
    }
    std::istringstream words(line);
    std::vector<double> row;
    std::string w;
    while (words >> w) row.push_back(std::stod(w));
    sections[current].push_back(row);
  }
  struct {
    const char *name;
    const PSolarTerm *terms;
    size_t count;
  } tables[] = {
      {"L0", SOLAR_L0, std::size(SOLAR_L0)}, {"L1", SOLAR_L1, std::size(SOLAR_L1)},
      {"L2", SOLAR_L2, std::size(SOLAR_L2)}, {"L3", SOLAR_L3, std::size(SOLAR_L3)},
      {"L4", SOLAR_L4, std::size(SOLAR_L4)}, {"L5", SOLAR_L5, std::size(SOLAR_L5)},
      {"B0", SOLAR_B0, std::size(SOLAR_B0)}, {"B1", SOLAR_B1, std::size(SOLAR_B1)},
      {"R0", SOLAR_R0, std::size(SOLAR_R0)}, {"R1", SOLAR_R1, std::size(SOLAR_R1)},
      {"R2", SOLAR_R2, std::size(SOLAR_R2)}, {"R3", SOLAR_R3, std::size(SOLAR_R3)},
      {"R4", SOLAR_R4, std::size(SOLAR_R4)},
  };
  for (auto &t : tables) {
    // Indexing the map creates an empty section when the name is absent, so the size check below
    // fails and the rows are not read.
    auto &rows = sections[t.name];
    ASSERT_EQ(rows.size(), t.count) << t.name;
    for (size_t i = 0; i < t.count; i++) {
      // No tolerance: the text and the compiled literal must give the same double, so a single
      // altered digit is noticed.
      EXPECT_EQ(rows[i][0], t.terms[i].a) << t.name << i;
      EXPECT_EQ(rows[i][1], t.terms[i].b) << t.name << i;
      EXPECT_EQ(rows[i][2], t.terms[i].c) << t.name << i;
    }
  }
  auto &rows = sections["NUTATION"];
  ASSERT_EQ(rows.size(), std::size(SOLAR_NUTATION));
  for (size_t i = 0; i < rows.size(); i++) {
    // A row holds the five integer multipliers first and then the four coefficients, in the order
    // of the struct's members.
    const PNutationTerm &t = SOLAR_NUTATION[i];
    for (int j = 0; j < 5; j++) EXPECT_EQ(rows[i][j], t.y[j]) << i;
    EXPECT_EQ(rows[i][5], t.a) << i;
    EXPECT_EQ(rows[i][6], t.b) << i;
    EXPECT_EQ(rows[i][7], t.c) << i;
    EXPECT_EQ(rows[i][8], t.d) << i;
  }
}

} // namespace

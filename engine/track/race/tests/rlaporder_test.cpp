// The field's lap order answers what asking every other car one by one
// answers: the nearest car ahead and following within a range, across the
// line one way only, hidden and unmeasured cars never found, and among
// equally near cars the lower index; and the cars within a stretch of
// track are those found one by one, with every car it can't place.
#include "engine/track/race/rlaporder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

struct Car {
  bool measured, seen;
  float at, lapLength;
};

struct Around {
  int ahead, following;
  bool operator==(const Around &o) const { return ahead == o.ahead && following == o.following; }
};

// The race's rule, the slow way: every other car in table order, a nearer
// one replacing the held one only when strictly nearer.
Around OneByOne(const std::vector<Car> &cars, int i, float range) {
  Around r{-1, -1};
  if (!cars[size_t(i)].measured) return r;
  float nearestAhead = 9999, nearestFollowing = -9999;
  for (int j = 0; j < int(cars.size()); j++) {
    const Car &c = cars[size_t(i)], &o = cars[size_t(j)];
    if (j == i || !o.seen || !o.measured) continue;
    float d = o.at - c.at;
    if (d < -c.lapLength / 2) d += c.lapLength;
    if (d > 0 && d < range && d < nearestAhead) {
      nearestAhead = d;
      r.ahead = j;
    } else if (d < 0 && d > -range && d > nearestFollowing) {
      nearestFollowing = d;
      r.following = j;
    }
  }
  return r;
}

Around InOrder(const RLapOrder &order, int i, float range) {
  Around r{};
  order.FindAround(i, range, &r.ahead, &r.following);
  return r;
}

RLapOrder Ordered(const std::vector<Car> &cars) {
  RLapOrder order;
  for (const Car &c : cars) order.Add(c.measured, c.seen, c.at, c.lapLength);
  order.Sort();
  return order;
}

TEST(LapOrderTest, NeighboursOnALap) {
  const float lap = 2000;
  const std::vector<Car> cars = {
      {true, true, 10, lap},     // 0
      {true, true, 1990, lap},   // 1: 20 m behind 0 across the line
      {true, true, 60, lap},     // 2: 50 m ahead of 0
      {true, false, 30, lap},    // 3: hidden, nearer
      {false, true, 20, lap},    // 4: no telemetry
      {true, true, 60, lap},     // 5: level with 2: 2 wins
      {true, true, 159.9f, lap}, // 6: 99.9 m ahead of 2 and 5
      {true, true, 1900, lap},   // 7: 90 m behind 1
  };
  const RLapOrder order = Ordered(cars);
  const Around expected[] = {
      {2, -1}, // the wrap runs one way: 1 is not following 0
      {0, 7},  {6, 0}, {2, 0}, {-1, -1}, {6, 0}, {-1, 2}, {1, -1},
  };
  for (int i = 0; i < int(cars.size()); i++)
    EXPECT_EQ(InOrder(order, i, 100), expected[i]) << "car " << i;
}

// A crowded field of random places on a few lap lengths, with cars level,
// a hair apart, hidden, unmeasured and at places that are not numbers;
// `field` picks a pack or the whole lap, and one lap length or several.
std::vector<Car> RandomField(std::mt19937 &random, int field) {
  const float laps[] = {2000, 2000, 2000, 150, 0, -300, std::numeric_limits<float>::infinity()};
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), -5, 2500};
  const int n = 1 + int(random() % RLapOrder::MAX_CARS);
  const float span = field % 2 ? 400.0f : 2000.0f; // a pack or the whole lap
  const int sameLap = field % 3;                   // 0: lap lengths differ per car
  std::vector<Car> cars(static_cast<size_t>(n), Car{});
  for (Car &c : cars) {
    c.measured = random() % 16 != 0;
    c.seen = random() % 8 != 0;
    const unsigned kind = random() % 10;
    if (kind == 0)
      c.at = odd[random() % std::size(odd)];
    else if (kind < 4) // on a coarse grid: level cars
      c.at = float(random() % 40) * span / 40;
    else
      c.at = std::uniform_real_distribution<float>(0, span)(random);
    c.lapLength = sameLap ? 2000 : laps[random() % std::size(laps)];
  }
  // A car a hair from another: distances that round to the same float.
  if (n > 1) cars[1].at = std::nextafter(cars[0].at, 1e9f);
  return cars;
}

TEST(LapOrderTest, AnswersAsOneByOneOnRandomFields) {
  std::mt19937 random(7);
  int compared = 0, found = 0;
  for (int field = 0; field < 3000; field++) {
    const std::vector<Car> cars = RandomField(random, field);
    const int n = int(cars.size());
    const RLapOrder order = Ordered(cars);
    for (int i = 0; i < n; i++) {
      for (float range : {100.0f, 30.0f}) {
        const Around expected = OneByOne(cars, i, range);
        ASSERT_EQ(InOrder(order, i, range), expected) << "field " << field << " car " << i;
        compared++;
        found += (expected.ahead >= 0) + (expected.following >= 0);
      }
    }
  }
  EXPECT_GT(found, compared / 2) << "the fields are crowded enough to test something";
}

// The cars one by one: those at behind <= d <= ahead, and every car the
// order can't place; all of them when car i has no place on a lap.
uint64_t WithinOneByOne(const std::vector<Car> &cars, int i, float behind, float ahead) {
  const Car &c = cars[size_t(i)];
  const bool placed = c.measured && std::isfinite(c.at) && std::isfinite(c.lapLength) &&
                      c.lapLength > 0 && std::isfinite(behind) && std::isfinite(ahead);
  uint64_t r = 0;
  for (int j = 0; j < int(cars.size()); j++) {
    const Car &o = cars[size_t(j)];
    float d = o.at - c.at;
    if (d < -c.lapLength / 2) d += c.lapLength;
    const bool unplaced = !o.measured || !o.seen || !std::isfinite(o.at);
    if (!placed || unplaced || (d >= behind && d <= ahead)) r |= uint64_t(1) << j;
  }
  return r;
}

TEST(LapOrderTest, CarsWithinAStretchOfTrack) {
  const float lap = 2000;
  const std::vector<Car> cars = {
      {true, true, 10, lap},   // 0
      {true, true, 1995, lap}, // 1: 0 is 15 m ahead of it across the line
      {true, true, 18, lap},   // 2: 8 m ahead of 0, on the edge
      {true, false, 12, lap},  // 3: hidden: always among them
      {false, true, 500, lap}, // 4: no telemetry: always among them
      {true, true, 2.0f, lap}, // 5: 8 m behind 0, on the edge
      {true, true, 1000, lap}, // 6: 990 m ahead of 0
      {true, true, 1001, lap}, // 7: a metre past 6
  };
  const RLapOrder order = Ordered(cars);
  struct Case {
    int car;
    float behind, ahead;
    uint64_t cars;
  } cases[] = {
      {0, -8, 8, 0b111101},         // 0, 2, 3, 4, 5
      {0, -7.99f, 7.99f, 0b011001}, // the edges out
      {0, -20, 0, 0b111001},        // the line is crossed one way: not 1
      {0, 1, 990, 0b1011100},       // 2 and 6 ahead, not 7
      {1, 0, 30, 0b111111},         // 0, 2, 5 across the line
      {6, -1, 1, 0b11011000},       // 6, 7
      {4, -1, 1, 0xff},             // unplaced: all
      {0, -8, std::numeric_limits<float>::infinity(), 0xff},
      {0, 8, -8, 0b11000}, // an empty stretch
  };
  for (const Case &c : cases) {
    EXPECT_EQ(order.Within(c.car, c.behind, c.ahead), c.cars)
        << "car " << c.car << " " << c.behind << ".." << c.ahead;
    EXPECT_EQ(order.Within(c.car, c.behind, c.ahead),
              WithinOneByOne(cars, c.car, c.behind, c.ahead));
  }
}

TEST(LapOrderTest, CarsWithinAsOneByOneOnRandomFields) {
  std::mt19937 random(11);
  int compared = 0, partial = 0;
  for (int field = 0; field < 3000; field++) {
    const std::vector<Car> cars = RandomField(random, field);
    const int n = int(cars.size());
    const RLapOrder order = Ordered(cars);
    for (int i = 0; i < n; i++) {
      // A stretch edge on another car's own distance catches < for <=.
      const float onCar = cars[size_t(random() % size_t(n))].at - cars[size_t(i)].at;
      for (auto [behind, ahead] : {std::pair{-8.0f, 60.0f}, std::pair{-8.0f, 8.0f},
                                   std::pair{std::isfinite(onCar) ? -std::fabs(onCar) : -1.0f,
                                             std::isfinite(onCar) ? std::fabs(onCar) : 1.0f}}) {
        const uint64_t expected = WithinOneByOne(cars, i, behind, ahead);
        ASSERT_EQ(order.Within(i, behind, ahead), expected)
            << "field " << field << " car " << i << " " << behind << ".." << ahead;
        compared++;
        const uint64_t all = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
        partial += expected != all && expected != 0;
      }
    }
  }
  EXPECT_GT(partial, compared / 2) << "most stretches hold some of the field, not all";
}

TEST(LapOrderTest, AnEmptyOrAFullField) {
  RLapOrder order;
  order.Sort();
  Around r{};
  order.FindAround(0, 100, &r.ahead, &r.following);
  EXPECT_EQ(r, (Around{-1, -1}));
  for (int i = 0; i <= RLapOrder::MAX_CARS; i++) order.Add(true, true, float(i), 2000);
  order.Sort();
  EXPECT_EQ(order.GetCount(), RLapOrder::MAX_CARS) << "a car past the table is not taken";
  EXPECT_EQ(InOrder(order, RLapOrder::MAX_CARS - 1, 100), (Around{-1, RLapOrder::MAX_CARS - 2}));
  EXPECT_EQ(InOrder(order, 0, 100), (Around{1, -1}));
}

} // namespace

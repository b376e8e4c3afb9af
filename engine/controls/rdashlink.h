// The dash link: what an external dashboard receives from the chair output
// (RChairController, output type 4), as two fixed records sent raw.
//
//   RDashData   240 bytes, "DATA" + 4100, every output period
//   RDashInfo1  404 bytes, "DINF" + the shift-light table, every 7th
//
// RDashLinkServer is the receiving end (the lap-data analyser reads through
// it); RDashLinkClient a sending end for other programs. Both records are
// little-endian on the wire, which is this machine's order, so they go out
// as they lie in memory.
#pragma once

#include "ulmo/qnaddress.h"

#include <bit>
#include <cstddef>
#include <cstdint>

class QNSocket;

static_assert(std::endian::native == std::endian::little,
              "the dash link's records are sent as they lie");

struct RDashData {
  enum { SIZE = 240, VERSION = 4100 };
  enum : uint32_t {
    LEFT_INDICATOR = 1,
    RIGHT_INDICATOR = 2,
    LIGHTS = 4,
    HIGH_BEAM = 8,
    SPEED_LIMITER = 0x10
  };

  char tag[4];      // "DATA"
  uint32_t version; // 4100
  int32_t gear;     // 0 neutral, 1 reverse, n >= 2 forward gear n - 1
  float rpm;
  float shiftLight; // 0..1
  float speed;      // m/s
  uint16_t reserved0;
  uint8_t valid; // 1
  uint8_t pad;
  float gLat, gLon;     // in g
  float acc[3];         // body axes of the previous step, m/s^2
  float pos[3];         // m
  int32_t racePosition; // 1-based
  int32_t lastSplit;    // ms
  int32_t pacenote;     // code + 1, 0 when none
  int32_t reserved1[2];
  float lapDistance, distanceDriven;
  int32_t lap;                       // -1 without a race slot
  int32_t simTime, lapTime, bestLap; // ms
  uint32_t flags;
  float reserved2[10];
  float steering; // degrees
  float throttle, brakes, clutch, handbrake;
  float reserved3;
  int32_t racingClass; // 0 circuit, 1 rally
  char carName[32];    // at most 31 characters, zero-padded
  char trackName[32];

  void Clear();
  void FillTest(); // a moving pattern for trying out dashboards
  void DbgPrint(const char *label) const;
};
static_assert(sizeof(RDashData) == RDashData::SIZE);
static_assert(offsetof(RDashData, gLat) == 28 && offsetof(RDashData, racePosition) == 60);
static_assert(offsetof(RDashData, flags) == 104 && offsetof(RDashData, steering) == 148);
static_assert(offsetof(RDashData, racingClass) == 172 && offsetof(RDashData, carName) == 176);
static_assert(offsetof(RDashData, trackName) == 208);

struct RDashInfo1 {
  enum { SIZE = 404, GEARS = 10, LIGHTS = 10 };
  char tag[4];                        // "DINF"
  int32_t rpmWarning[GEARS * LIGHTS]; // rpm at which light l comes on in gear g: [g * 10 + l]

  void Clear();
  void DbgPrint(const char *label) const;
};
static_assert(sizeof(RDashInfo1) == RDashInfo1::SIZE);

class RDashLinkServer {
public:
  enum { MAX_DATAGRAM = 1024 };
  enum { NONE = 0, DATA = 1, INFO = 2 }; // what Receive read

  // Datagrams are taken only from the sending dashboard's host (and port
  // when not 0); without a host only from this machine.
  explicit RDashLinkServer(int port, const char *peerHost = nullptr, int peerPort = 0);
  ~RDashLinkServer();
  RDashLinkServer(const RDashLinkServer &) = delete;
  RDashLinkServer &operator=(const RDashLinkServer &) = delete;

  // One waiting datagram into data (240 bytes) or info (404, when given);
  // the caller loops while it returns non-zero.
  int Receive(RDashData *data, RDashInfo1 *info);
  int GetPort() const { return port_; } // the bound port, also when 0 was asked
  int GetDroppedCount() const { return dropped_; }

private:
  QNSocket *socket_ = nullptr;
  QNAddress address_; // the last sender
  int32_t port_;
  QNAddress peer_;
  int32_t peerPort_;
  int32_t dropped_ = 0;
};

class RDashLinkClient {
public:
  RDashLinkClient(const char *host, int port);
  ~RDashLinkClient();
  RDashLinkClient(const RDashLinkClient &) = delete;
  RDashLinkClient &operator=(const RDashLinkClient &) = delete;

  void SendData(const RDashData *data);
  void SendInfo(const RDashInfo1 *info);

private:
  QNSocket *socket_ = nullptr;
  QNAddress destination_;
  qstring host_;
  int32_t port_;
};

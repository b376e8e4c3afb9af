// The binary records a car exchanges with its outside physics libraries:
// the whole-physics plug-in's input and output blocks, and the
// partial-physics plug-in's info, global, step, car-state and aerodynamic
// records. Little-endian, packed, sizes fixed: a library built elsewhere
// reads them byte for byte, so every size and offset is asserted here.
//
// Axes: the plug-ins' X, Y, Z are the car's z, x, y (vkCycleAxes).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "plug-in records are little-endian");

#pragma pack(push, 1)

// ---- whole physics --------------------------------------------------------

struct RPhysicsInputWheel {
  int32_t surfaceID; // surface type of the contact, 0..9
  float normal[3];   // contact normal in the reset place's frame, plug-in axes
  float deflection;  // hit distance of the contact
};

struct RPhysicsInput {
  enum { WHEELS = 4, CUSTOM_BUTTONS = 30, SPARES = 30 };
  float dt;                             //   0  0.001
  int32_t time;                         //   4  simulation time, ms
  float initialPos[3];                  //   8  reset place, plug-in axes
  float initialVel[3];                  //  20  reset orientation w, x, y
  float initialRotMat[9];               //  32  [0]: reset orientation z; rest not written
  float steerAngle;                     //  68  radians
  float throttle;                       //  72
  float brakes;                         //  76
  float clutch;                         //  80
  float parkingBrake;                   //  84
  uint8_t shiftDown;                    //  88
  uint8_t shiftUp;                      //  89
  uint8_t gearSelect[8];                //  90  gear1..gear7, R; not written
  uint8_t customButton[CUSTOM_BUTTONS]; //  98  0..2 written, 3..29 cleared
  uint8_t customAxes[40];               // 128  not written
  float sideLoad;                       // 168
  RPhysicsInputWheel wheel[WHEELS];     // 172
  float spare[SPARES];                  // 252
};

struct RPhysicsOutputWheel {
  float reserved0;    //  0  checked only
  uint8_t unused[40]; //  4
  float rotVel;       // 44  wheel spin, rad/s
  float susp;         // 48  suspension length
  float skid;         // 52  skid intensity
  float reserved1;    // 56  checked only
  uint8_t pad[4];     // 60
};

struct RPhysicsOutput {
  enum { WHEELS = 4, SPARES = 30 };
  float pos[3];                      //   0  body position
  float vel[3];                      //  12  body velocity, in the reset place's frame
  float acc[3];                      //  24  body acceleration
  float rotAcc[3];                   //  36  rotational acceleration
  float m[9];                        //  48  body rotation, rows x, y, z
  float engineRotVel;                //  84  rad/s
  float steerTorque;                 //  88
  float reserved92;                  //  92  checked only
  float steerPos;                    //  96  dumped and checked, not applied
  int32_t reserved100;               // 100  checked only
  int32_t gear;                      // 104  -1 reverse, 0 neutral, 1.. forward
  uint8_t pad108[4];                 // 108
  RPhysicsOutputWheel wheel[WHEELS]; // 112
  uint8_t reserved368[68];           // 368  (with the last wheel's pad: 364..435)
  float spare[SPARES];               // 436  [0]: the speed limiter
};

// ---- partial physics -------------------------------------------------------

struct RPartialInfo {
  int32_t version; // the host's 1 in, the library's own out
  uint8_t rest[1020];
};

struct RPartialGlobal {
  int32_t one;       // 1
  float trackLength; // m
};

struct RPartialStep {
  int32_t time; // ms
  float box[6]; // min x, y, z, max x, y, z around the body
};

struct RPartialOpponent {
  int32_t carIndex;
  int32_t flags; // bit 0 AI, bit 1 network
  float lon, lat;
  float position[3];
  float velocity[3];
  float orientation[4]; // w first
};

struct RPartialCarState {
  enum { MAX_OPPONENTS = 10, WHEELS = 4 };
  enum { AI = 0x1, NETWORK = 0x2 };         // flags
  int32_t carIndex;                         //   0
  int32_t flags;                            //   4
  char name[32];                            //   8  short name, NUL-terminated
  float position[3];                        //  40
  float velocity[3];                        //  52
  float orientation[4];                     //  64  w first
  float lon;                                //  80  lap distance
  float lat;                                //  84
  float rpm;                                //  88
  float throttle;                           //  92
  float brake;                              //  96
  float clutch;                             // 100
  float reserved[2];                        // 104  not written
  float cgHgt;                              // 112
  float suspHgt[WHEELS];                    // 116
  float wheelAngle[WHEELS];                 // 132
  int32_t opponentCount;                    // 148
  RPartialOpponent opponent[MAX_OPPONENTS]; // 152
};

struct RPartialAeroEntry {
  float point[3]; // body axes, order z, x, y
  float force[3]; // N, body axes, order z, x, y
};

struct RPartialAero {
  enum { MAX_ENTRIES = 10 };
  int32_t n;
  RPartialAeroEntry entry[MAX_ENTRIES];
};

#pragma pack(pop)

static_assert(sizeof(RPhysicsInputWheel) == 20);
static_assert(sizeof(RPhysicsInput) == 372);
static_assert(offsetof(RPhysicsInput, steerAngle) == 68);
static_assert(offsetof(RPhysicsInput, shiftDown) == 88);
static_assert(offsetof(RPhysicsInput, customButton) == 98);
static_assert(offsetof(RPhysicsInput, sideLoad) == 168);
static_assert(offsetof(RPhysicsInput, wheel) == 172);
static_assert(offsetof(RPhysicsInput, spare) == 252);
static_assert(sizeof(RPhysicsOutputWheel) == 64);
static_assert(offsetof(RPhysicsOutputWheel, rotVel) == 44);
static_assert(offsetof(RPhysicsOutputWheel, reserved1) == 56);
static_assert(sizeof(RPhysicsOutput) == 556);
static_assert(offsetof(RPhysicsOutput, m) == 48);
static_assert(offsetof(RPhysicsOutput, engineRotVel) == 84);
static_assert(offsetof(RPhysicsOutput, gear) == 104);
static_assert(offsetof(RPhysicsOutput, wheel) == 112);
static_assert(offsetof(RPhysicsOutput, spare) == 436);
static_assert(sizeof(RPartialInfo) == 1024);
static_assert(sizeof(RPartialGlobal) == 8);
static_assert(sizeof(RPartialStep) == 28);
static_assert(sizeof(RPartialOpponent) == 56);
static_assert(sizeof(RPartialCarState) == 712);
static_assert(offsetof(RPartialCarState, cgHgt) == 112);
static_assert(offsetof(RPartialCarState, opponentCount) == 148);
static_assert(offsetof(RPartialCarState, opponent) == 152);
static_assert(sizeof(RPartialAeroEntry) == 24);
static_assert(sizeof(RPartialAero) == 244);

// The whole-physics plug-in's own output signals, as its IOCtl 1 hands them
// over: a count, then the names, then the values of the last step (the
// plug-in keeps the block). Laid out as the platform lays out an int and two
// arrays, not packed: the plug-in reads the same declaration.
struct RPhysicsCustomSignals {
  enum { MAX = 1000 };
  int32_t count;
  const char *names[MAX];
  float values[MAX];
};

// Plug-in axis order to and from the car's: given a, b, c it leaves
// a = old b, b = old c, c = old a. A vector sent as (z, x, y) comes back
// to (x, y, z) through it.
inline void vkCycleAxes(float &a, float &b, float &c) {
  const float t = a;
  a = b;
  b = c;
  c = t;
}

// The multiplayer protocol: builders (Out...) that fill the shared message
// and send it, handlers (In...) that read a received one, and the
// dispatcher that routes a received message by this machine's role.
//
// Frame of every type: int32 time stamp (the sender's network clock), uint8
// type, then the fields in host order; strings as an int16 length and the
// characters. Readers keep at most 255 characters of a string.
//
// Index: plumbing and dispatch (rmessage.cpp), builders (rmessageout.cpp),
// handlers (rmessagein.cpp), cars joining, leaving and moving
// (rmessagecars.cpp).
#pragma once

#include <cstdint>

class QNMessage;
class RCar;
class RNetwork;

class RMessage {
public:
  enum Type {
    REQUEST_NEW_CAR = 0,
    NEW_CAR = 1,
    CAR_STATE = 4,
    CLOSE_CONNECTION = 5,
    REMOVE_CAR = 6,
    REQUEST_CARS = 7,
    BODY_STATE = 8,
    TIME_PROBE = 9,
    TIME_PROBE_REPLY = 10,
    TEXT = 11,
    CHAT = 12,
    COMMAND = 13,
    SET_VELOCITY = 14,
    NEXT_GRID = 15,
    CLIENT_STATUS = 16,
    BATCH_ID = 17,
    EVENT = 18,
    CLOCK_SYNC = 19,
    CLOCK_SYNC_REPLY = 20,
    ROUND_TRIP = 21,
    ROUND_TRIP_REPLY = 22,
    SHARED_VARIABLES = 23,
  };
  enum { STRING_BUFFER = 256, TEXT_SIZE = 600, BATCH_SIZE = 10, MAX_GRID = 50 };
  enum { SERVER_ID = 70 };
  // Car-state bits.
  enum { STATE_GEAR = 0xF, STATE_HORN = 0x20, STATE_HIDDEN = 0x40, STATE_BACKWARDS = 0x80 };

  explicit RMessage(RNetwork *network);
  RMessage(const RMessage &) = delete;
  RMessage &operator=(const RMessage &) = delete;

  // Plumbing.
  bool SendToServer();
  bool SendToClient(int clientID);
  bool SendToAll();
  void TargetServer();
  void TargetClient();
  void Handle();

  // Builders.
  void OutRequestNewCar(const char *carName, int carFlags, int gridPosition, const char *driverName,
                        const char *customerID, int objectID, const char *setup);
  // A machine that races alone is its own race server: the car it asks
  // for is granted, or refused, and loaded here at once, as the server
  // grants a car of its own client.
  void RequestNewCarHere(const char *carName, int carFlags, int gridPosition,
                         const char *driverName, const char *customerID, int objectID,
                         const char *setup);
  void OutNewCar(bool granted, const char *carName, int clientID, int gridPosition, int carFlags,
                 int objectID, const char *customerID, const char *reason, const char *driverName,
                 bool toAll, const char *setup);
  void OutCarState(RCar *car);
  void OutCloseConnection();
  void OutRemoveCar(RCar *car);
  void OutRequestCars();
  void OutTimeProbe();
  void OutClientStatus();
  void OutNextGrid(const int *objectIDs, int count);
  void OutCommand(const char *line, bool reliable);
  void OutBatchID(int clientID);
  void OutText(const char *text); // 600 bytes from the caller's buffer
  void OutRoundTrip();
  void OutChat(const char *line);
  void OutClockSync();
  void OutSharedVariables(bool onlyChanged);
  void OutCollision(RCar *carA, RCar *carB);
  // Type 14 as the server sends it, one entry a car: a's grid slot and
  // velocity, then b's. A client reads a's entry as its own message of the
  // type.
  void OutCollisionVelocities(RCar *carA, RCar *carB);

  // Handlers.
  void InRequestNewCar();
  void InNewCar();
  void InRequestCars(int clientID);
  void InCarState();
  void InCloseConnection();
  void InRemoveCar();
  void InBodyState();
  void InSetVelocity();
  void InTimeProbe();
  void InTimeProbeReply();
  void InChat();
  void InCommand();
  void InNextGrid();
  void InClientStatus();
  void InBatchID();
  void InEvent();
  void InClockSync();
  void InClockSyncReply();
  void InRoundTrip();
  void InRoundTripReply();
  void InSharedVariables();

  QNMessage *message = nullptr; // not owned
  int32_t sender = -1;

private:
  void BuildRequestNewCar(const char *carName, int carFlags, int gridPosition,
                          const char *driverName, const char *customerID, int objectID,
                          const char *setup);
  void Begin(int type, bool reliable); // clears with the time stamp, adds the type
  void Start();                        // rewinds past the stamp and the type
  static int SimTime();                // the engine's clocks; 0 without one
  static int RealTime();
  bool OnServer() const;
  RCar *FindCarByID(int objectID) const;

  RNetwork *network_;
  bool here_ = false; // a request of this machine's own, granted here
};

// A car name that came over the network: a folder name (no separator, no
// "..", 1 to 63 characters).
bool vkIsSafeCarName(const char *name);

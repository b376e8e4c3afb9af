// One machine steering the sessions of others: the auto-join master
// listens on autojoin.port (only when autojoin.master asks for it);
// machines set up as auto-join slaves (autojoin.slave) connect to the host
// their multiplayer.server names and turn the master's Start, Break, Quit
// and race settings into the text commands "START", "BREAK", "QUIT" and
// "SET_RACE" for their front end. The messages are those of the multiview
// link (types 0, 1, 2 and 10), over a reliable-UDP server and client.
//
//   RAutoJoin link(info);
//   link.Create();                 // master: listening; slave: a client
//   link.Connect();                // slave
//   qstring cmd;
//   while (link.HandleInput(cmd)) ...; // slave: "START", ...
//   link.HandleServer();           // master, once a frame
#pragma once

#include "vendax/core/qstring.h"

class QInfo;
class QNClient;
class QNMessage;
class QNServer;

// What the link needs of the manager; each entry may be null.
struct RAutoJoinHost {
  int (*gameState)() = nullptr; // 0 in the menu
};

class RAutoJoin {
public:
  enum { PORT = 25011, MAX_SLAVES = 8, RACE_SETTINGS_REPEAT = 5 };
  // A slave's frame takes at most this many commands; a flood waits in the
  // link for the next frames.
  enum { MAX_MESSAGES_PER_FRAME = 64 };

  explicit RAutoJoin(QInfo *settings); // the main settings; null reads defaults
  ~RAutoJoin();
  RAutoJoin(const RAutoJoin &) = delete;
  RAutoJoin &operator=(const RAutoJoin &) = delete;

  bool Create();
  void Connect();
  bool IsConnected() const;
  QNMessage *Receive();
  // The next command from the master (false: none); the race settings of
  // "SET_RACE" stay unread in GetLastMessage.
  bool HandleInput(qstring &command);
  int HandleServer();
  void SendRaceSettings();
  void SendStart();
  void SendBreak();
  void SendQuit();
  void SwitchHost(const char *host);

  void SetHost(const RAutoJoinHost *host) { host_ = host; } // not copied
  bool IsMaster() const { return server_ != nullptr; }
  bool IsSlave() const { return client_ != nullptr; }
  int GetClientCount() const;
  int GetPort() const; // the master's bound port, else the port a slave connects to
  QNMessage *GetLastMessage() const { return last_; }
  // A "SET_RACE" message's settings into the settings tree; false when it
  // is not one.
  bool ReadRaceSettings(QNMessage *message);

private:
  void SendType(int type);
  bool GameRuns() const;

  QInfo *settings_;
  QNServer *server_ = nullptr;
  QNClient *client_ = nullptr;
  QNMessage *message_ = nullptr;
  int port_ = PORT;
  const RAutoJoinHost *host_ = nullptr;
  QNMessage *last_ = nullptr;
};

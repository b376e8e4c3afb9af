// A UDP or TCP socket with the layer's reporting of failures.
#pragma once

#include "ulmo/qnaddress.h"

class QNMessage;

class QNSocket {
public:
  enum { TCP = 0, UDP = 1 }; // types
  enum {
    BROADCAST = 0x1,  // datagrams go to the broadcast address
    REUSE_ADDR = 0x4, // set on open
    NO_BIND = 0x20,   // a UDP socket that only sends
  };
  enum { MAX_READ = 4096 }; // most bytes one read returns

  QNSocket(); // starts the layer when needed
  ~QNSocket();
  QNSocket(const QNSocket &) = delete;
  QNSocket &operator=(const QNSocket &) = delete;

  bool Open(int port, int type, int extraFlags, const char *host);
  void Close();

  // Bytes sent or a negative result; a negative length sends nothing.
  int Write(const void *data, int length, QNAddress *dest);
  int WriteRepeated(const void *data, int length, QNAddress *dest, int n);
  // Bytes received; 0 when nothing is waiting, -1 on failure.
  int Read(void *buffer, int size, QNAddress *sender = nullptr);
  int Read(void *buffer, int size, QNAddress &sender) { return Read(buffer, size, &sender); }
  int ReadMessage(QNMessage *msg);

  int SetNonBlocking(bool on);
  int SetBroadcast(bool on);
  int SetReuseAddr(bool on);
  int SetDontLinger();
  int SetNoDelay();
  int BindAny(int port);
  int Bind(const sockaddr_in *address);
  void GetLocalAddress(QNAddress *out);
  int GetBytesAvailable();
  bool JoinMulticastGroup(const char *group);
  int SetMulticastTTL(unsigned char ttl);
  int SetMulticastLoop(unsigned char loop);

  bool Listen(int port, int backlog, bool quiet);
  // Waits timeoutUs microseconds (0: no limit); the new connection or null.
  QNSocket *Accept(int timeoutUs);

  int GetHandle() const { return handle_; }
  void SetHandle(int h) { handle_ = h; }
  bool IsOpen() const { return handle_ >= 0; }
  bool IsBroadcast() const { return flags_ & BROADCAST; }
  void SetPeer(const char *text); // 16 characters at most
  const char *GetPeer() const { return peer_; }
  int GetPort() const { return port_; }

private:
  bool failOpen();

  int handle_; // -1: no socket
  int flags_;
  int type_;
  QNAddress localAddr_;
  QNAddress remoteAddr_;
  char peer_[16];
  int port_;
  sockaddr_in listenAddr_;
};

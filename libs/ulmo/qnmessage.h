// The network message: up to 2000 payload bytes of typed fields, read back
// in the order written, optionally led by a 4-byte time stamp.
//
// Field forms: char/bool 1 byte, short 2, int 4, float 4 (NaN and infinity
// go as 0), string 2-byte length + bytes (no terminator), raw bytes as
// given. Multi-byte fields are little-endian, or big-endian with byte-swap.
#pragma once

#include "ulmo/qnaddress.h"

#include <cstdint>

class QNMessage {
public:
  enum { MAX_SIZE = 2000 };
  enum { RELIABLE = 0x1, BYTE_SWAP = 0x2 }; // flags

  QNMessage();
  virtual ~QNMessage();

  void Clear(bool withTime = false);        // drops the fields and both flags
  void SetReliable() { flags |= RELIABLE; } // set these after Clear
  void SetByteSwap() { flags |= BYTE_SWAP; }
  bool IsReliable() const { return flags & RELIABLE; }
  bool IsByteSwapped() const { return flags & BYTE_SWAP; }
  void SetTime(int t);                      // also stamps the first 4 bytes
  void AdjustTime(int delta);
  int GetTime() const { return time; }
  void Rewind(bool withTime = false);       // with time: reads the stamp
  void MakeFrom(const void *bytes, int n);  // a received block
  QNMessage *Clone() const;
  void DbgPrint(const char *label);

  void AddChar(char c);
  void AddBool(bool b);
  void AddShort(int16_t v);
  void AddInt(int32_t v);
  void AddFloats(float *f, int n);          // NaN/infinity set to 0 in f too
  void AddFloat(float f);
  void AddString(const char *s);
  void AddObject(const void *bytes, int n); // reports when it doesn't fit
  void AddChars(const void *bytes, int n);  // silent when it doesn't fit

  // Refused reads report, return 0/false/"" and leave the index as it was.
  char GetChar();
  bool GetBool();
  int16_t GetShort();
  int32_t GetInt();
  void GetFloats(float *f, int n);
  float GetFloat();
  void GetChars(void *out, int n);
  void GetObject(void *out, int n);
  int GetString(char *buffer, int size);    // the string's length

  int GetSender() const { return sender; }
  void SetSender(int id) { sender = id; }
  unsigned char *GetData() { return data; }
  const unsigned char *GetData() const { return data; }
  int GetLength() const { return length; }
  void SetLength(int n) { length = n < 0 ? 0 : n > MAX_SIZE ? MAX_SIZE : n; }
  int GetReadIndex() const { return readIndex; }
  QNAddress *GetAddress() { return &address; }

private:
  bool fits(int n, const char *what);
  bool canRead(int64_t n, const char *what);
  void put16(uint16_t v);
  void put32(uint32_t v);
  uint16_t get16(int at) const;
  uint32_t get32(int at) const;
  void stampTime();

  int sender;
  unsigned char data[MAX_SIZE];
  int length;
  int readIndex;
  int time;
  uint8_t flags;
  QNAddress address;
};

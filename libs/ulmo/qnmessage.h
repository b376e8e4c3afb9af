// The network message: up to 2000 payload bytes of typed fields, read back
// in the order written, optionally led by a 4-byte time stamp.
//
// Field forms: char/bool 1 byte, short 2, int 4, float 4 (NaN and infinity
// go as 0), string 2-byte length + bytes (no terminator), raw bytes as
// given. Multi-byte fields are little-endian, or big-endian with byte-swap.
#pragma once

#include "ulmo/qnaddress.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class QNMessage {
public:
  enum { MAX_SIZE = 2000 };
  enum { RELIABLE = 0x1, BYTE_SWAP = 0x2 }; // flags

  QNMessage();
  virtual ~QNMessage();

  void Clear(bool withTime = false);         // drops the fields and both flags
  void SetReliable() { flags_ |= RELIABLE; } // set these after Clear
  void SetByteSwap() { flags_ |= BYTE_SWAP; }
  bool IsReliable() const { return flags_ & RELIABLE; }
  bool IsByteSwapped() const { return flags_ & BYTE_SWAP; }
  void SetTime(int t); // also stamps the first 4 bytes
  void AdjustTime(int delta);
  int GetTime() const { return time_; }
  void Rewind(bool withTime = false);      // with time: reads the stamp
  void MakeFrom(const void *bytes, int n); // a received block
  QNMessage *Clone() const;
  void DbgPrint(const char *label);

  void AddChar(char c);
  void AddBool(bool b);
  void AddShort(int16_t v);
  void AddInt(int32_t v);
  void AddFloats(float *f, int n); // NaN/infinity set to 0 in f too
  void AddFloat(float f);
  void AddString(const char *s);
  void AddString(const qstring &s);         // 16-bit strings add "<unicodestr-nyi>"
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
  int GetString(char *buffer, int size); // the string's length
  int GetString(qstring &s);

  int GetSender() const { return sender_; }
  void SetSender(int id) { sender_ = id; }
  unsigned char *GetData() { return data_; }
  const unsigned char *GetData() const { return data_; }
  int GetLength() const { return length_; }
  void SetLength(int n) { length_ = n < 0 ? 0 : n > MAX_SIZE ? MAX_SIZE : n; }
  int GetReadIndex() const { return readIndex_; }
  QNAddress *GetAddress() { return &address_; }

private:
  bool fits(int n, const char *what);
  bool canRead(int64_t n, const char *what);
  void put16(uint16_t v);
  void put32(uint32_t v);
  uint16_t get16(int at) const;
  uint32_t get32(int at) const;
  void stampTime();

  int sender_;
  unsigned char data_[MAX_SIZE];
  int length_;
  int readIndex_;
  int time_;
  uint8_t flags_;
  QNAddress address_;
};

// The calls of the board maker's universal library that the board reader
// uses, their argument codes, and the name it is loaded by.
#pragma once

#include <cstdint>

extern "C" {
typedef int (*CbDConfigPortFunc)(int board, int port, int direction);
typedef int (*CbDeclareRevisionFunc)(float *revision);
typedef int (*CbErrHandlingFunc)(int reporting, int handling);
typedef int (*CbAInFunc)(int board, int channel, int range, uint16_t *value);
typedef int (*CbAInScanFunc)(int board, int lowChannel, int highChannel, int32_t count,
                             int32_t *rate, int range, void *memory, int options);
typedef int (*CbDInFunc)(int board, int port, uint16_t *value);
typedef int (*CbStopIOBackgroundFunc)(int board, int function);
typedef int (*CbGetErrMsgFunc)(int code, char *message); // message holds ERRSTRLEN bytes
typedef int (*CbFlashLEDFunc)(int board);
typedef int (*CbAOutFunc)(int board, int channel, int range, uint16_t value);
}

namespace cb {
enum {
  NOERRORS = 0,
  ERRSTRLEN = 256,
  DONTPRINT = 0,
  DONTSTOP = 0,
  DIGITALOUT = 1,
  DIGITALIN = 2,
  FIRSTPORTA = 10,
  FIRSTPORTB = 11,
  AIFUNCTION = 1,
  BACKGROUND = 0x0001,
  CONTINUOUS = 0x0002,
  BIP5VOLTS = 0,
  BIP10VOLTS = 1,
  BIP20VOLTS = 15,
};
constexpr float CURRENTREVNUM = 5.54f;
} // namespace cb

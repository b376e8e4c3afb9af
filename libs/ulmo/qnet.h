// Start-up and shut-down of the networking layer, its clock, and the one
// form in which socket failures are reported.
#pragma once

#include "vendax/core/log.h"

#include <cstdint>

class QNAddress;

// Starts sockets, ENet, the local address and the network clock once.
// False when already started (nothing done) or when start-up failed.
bool qnInit();
void qnShutdown();
bool qnIsStarted();

// qwarn "[QN] <text> (<Winsock number>/<name>)"; silent while the last socket
// failure is would-block or host-unreachable.
void qnReportSocketError(const char *fmt, ...) QPRINTF(1, 2);
// The same line, always printed: for refusals that are no socket failure
// (message overflows, missing sockets), which must never vanish.
void qnReportError(const char *fmt, ...) QPRINTF(1, 2);

// Last socket failure of this thread as a Winsock number (0: none).
int qnGetLastError();
// Records errno of a failed socket call as the last failure.
void qnSetLastErrorFromErrno();
// Winsock number for an errno value, and the name the reports print.
int qnWinsockError(int errnoValue);
const char *qnWinsockErrorName(int wsaError);

// The local host (name and address); null before qnInit.
QNAddress *qnGetLocalAddress();
// The network clock, restarted by qnInit (null before); message time
// stamps and clock offsets count its milliseconds.
class QTimer;
QTimer *qnGetClock();
int qnGetTime(); // its milliseconds (or those qnSetTime holds); 0 before qnInit
// Holds the network clock at ms from now on (the engine's simulated time,
// once it steps): one word, written by any thread and read by any other.
void qnSetTime(int ms);

// Where datagrams of broadcast sockets and Wake-on-LAN go (host order);
// 255.255.255.255 unless a test aims them at a loopback address.
void qnSetBroadcastAddress(uint32_t address);
uint32_t qnGetBroadcastAddress();

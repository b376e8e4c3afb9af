// Wake-on-LAN: magic packets to hardware (MAC) addresses, and MAC texts.
#pragma once

#include "vendax/core/qstring.h"

enum { QN_MAX_WAKEUP = 100 }; // most addresses one call wakes

// 102 bytes (6 x 0xFF, then the MAC 16 times) broadcast 50 times to the port.
void qnSendWakeOnLan(const unsigned char mac[6], int port);
class QInfo;

// Wakes each address (port 9), sleeping delayMs after each.
void qnWakeUp(const unsigned char (*macs)[6], int count, int delayMs);
// Wakes the machines of IPv4 address texts, mapped to MACs by the settings
// keys <prefix>.ip<address with '.' as '_'>.
void qnWakeUp(const char *const *ips, int count, QInfo *info, const char *prefix, int delayMs);
// "00-1a-2b-3c-4d-5e" or "00:1A:2B:3C:4D:5E"; false (mac untouched) when the
// text is too short or a pair is not hexadecimal.
bool qnParseMAC(const char *text, unsigned char mac[6]);
// "ab-cd-01-02-03-ff"
void qnMACToString(const unsigned char mac[6], qstring &out);

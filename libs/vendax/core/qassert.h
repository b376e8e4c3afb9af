// Report of a failed assertion, with the offending source line when the
// source tree is at hand.
#pragma once

#define QASSERT(e) ((e) ? (void)0 : QAssertFailed(__FILE__, __LINE__))

// "Assertion failed in '%s', line %d" through qerr, then the source line.
void QAssertFailed(const char *file, int line);
// Prints "%s> %s" (folder letter, line) through qmsg. The file is tried as
// named, then under each source folder of the tree; nothing when not found.
void QShowSourceLine(const char *file, int line);

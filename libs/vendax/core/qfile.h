// Files over a C library stream, over a whole file preloaded into memory
// (MEMORY), or over a memory block handed over by its owner (an archive
// entry). Byte, line, word and length-prefixed string operations.
//
// String format of the system's binary files: a 16-bit little-endian
// length n (signed: at most 32767), then n bytes, no terminator.
#pragma once

#include "vendax/core/qobject.h"

#include <cstdint>
#include <cstdio>

class qstring;

class QFile : public QObject {
public:
  // Open modes (low byte of the mode argument)
  enum {
    READ = 1,        // "rb"
    WRITE = 2,       // "wb"
    READ_WRITE = 3,  // "rb+"
    WRITE_READ = 4,  // "wb+"
    READ_TEXT = 5,   // "r"
    APPEND_TEXT = 6, // "a"
    APPEND_READ = 7, // "a+"
    APPEND = 8,      // "ab"
    WRITE_TEXT = 9,  // "w"
    MEMORY = 0x100,  // with READ: the whole file is read into memory at once
  };
  // Flags
  enum {
    UNGOT = 0x1,       // a pushed-back character waits
    OWN_MEMORY = 0x2,  // the memory block is freed (qfree) with the file
    WIDE = 0x4,        // text lines are 16-bit (ReadLine into a qstring)
    FAST_MEMORY = 0x8, // memory reads skip the pushed-back character
  };

  // A file that can't be opened gives an object that is not open.
  QFile(const char *name, int mode = READ);
  QFile(const char *name, void *buffer, long size); // memory file over a caller's block
  QFile(const char *name, FILE *fp, int mode);      // takes over an open stream
  QFile(const QFile &) = delete;
  QFile &operator=(const QFile &) = delete;
  ~QFile() override;

  const char *ClassName() const override { return "QFile"; }

  void TakeBuffer() { flags_ |= OWN_MEMORY; } // the block must come from qmalloc/qcalloc
  bool IsOpen() const { return mem_ || fp_; }
  bool IsMemory() const { return mem_; }
  bool IsWide() const { return flags_ & WIDE; }
  int GetFlags() const { return flags_; }
  void SetFlags(int f) { flags_ = f; }
  int GetMode() const { return mode_; }

  // Reading
  int GetChar();                 // memory: 0xFF at the end; stream: fgetc; 0 when not open
  void UnGetChar(int c);         // one character
  bool IsEOF() const;            // memory: true once the 0xFF end value was read
  int Read(void *buffer, int n); // bytes delivered, a pushed-back character included
  int ReadShort(int16_t *v);     // little-endian; returns the bytes read
  int ReadInt(int32_t *v);
  int ReadShortBE(int16_t *v); // stored big-endian
  int ReadIntBE(int32_t *v);
  int GetShort(); // two GetChar, low byte first
  // A length-prefixed string; returns its bytes (0 for an empty one). A
  // length running past the end keeps only the bytes really there.
  int Read(qstring &s);
  // One line of at most n-1 characters: CR dropped, LF ends it and is
  // consumed, the end of the file ends it. Returns the characters stored.
  int ReadLine(char *buffer, int n);
  int ReadLineWide(char16_t *buffer, int n); // 16-bit little-endian units
  void ReadLine(qstring &s);                 // 16-bit with WIDE, else 8-bit
  bool FindLine(const char *text);           // reads on until a line equals text
  void SkipWhiteSpace();                     // tab, LF, CR, space
  // Skips white space and reads one word, or a text in double quotes (the
  // quotes not stored). At most max-1 characters are stored; -1: no limit.
  void ReadWord(char *buffer, int max = -1);
  void ReadWord(qstring &s);
  qstring ReadWord();

  // Writing: memory files and files without stream write nothing (0).
  int Write(const void *buffer, int n);
  int WriteAt(long pos, const void *buffer, int n); // and back; returns 0
  int WriteString(const char *s);                   // no terminator, no length
  int WriteShort(int16_t v);                        // little-endian
  int WriteInt(int32_t v);
  int WriteText(const qstring &s); // the bytes, no length, no terminator
  // With withLength the 16-bit length first; returns the bytes written, the
  // length field included. 16-bit strings and, with the length, strings over
  // 32767 bytes are refused with a warning.
  int Write(const qstring &s, bool withLength = true);
  bool PutChar(int c);
  void Flush();
  // A 4-byte size field filled in later: BeginSizeField writes 0 and gives
  // its position; EndSizeField writes there the distance from it to here.
  long BeginSizeField();
  void EndSizeField(long pos);

  // Positioning. Modes: 0 from the start, 1 from the end, 2 from here.
  bool Seek(long offset, int mode = 0);
  long Tell() const;
  long Size();

private:
  int nextChar(); // GetChar, or -1 at the end of the data
  void open(const char *name, int lowMode);

  FILE *fp_;
  int mode_;
  int ungot_;
  int flags_;
  unsigned char *mem_;
  long memSize_;
  long memPos_;
};

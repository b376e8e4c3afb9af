// The safety-flag word of the controllers and motion platforms as a status
// text: 0 safe, -1 unknown, otherwise one bit per condition.
#pragma once

class qstring;

class QSafety {
public:
  enum { UNKNOWN = -1 };
  // The texts of the set bits, one a line; "SAFE" for 0, "Unknown" for -1;
  // in French when the application's language number is 1.
  static void GetText(int flags, qstring &out);
  static void GetText(int flags, qstring &out, bool french);
};

/*
 * Turns a word of condition bits into display text. The two-argument GetText picks the language
 * from the application, English when there is none, and hands over to the other, which answers 0
 * and -1 with fixed words and otherwise joins the texts of the set bits.
 */
#include "engine/controls/devices/qsafety.h"

#include "vendax/app/qapp.h"
#include "vendax/core/qstring.h"

#include <string>

namespace {

struct SafetyText {
  int bit;
  const char *english, *french; // null: no text
};

// In the order the texts are listed, which is not quite bit order.
const SafetyText TEXTS[] = {
    {0, "Emergency button", "Arr\xeat d'urgence"}, // Windows-1252
    {1, "Panic button", "E-stop"},
    {2, "Safety belt", "Ceinture"},
    {3, "Smoke detector", "Smoke detector"},
    {4, "Forced Disengage", "Platform"},
    {5, "Heat detector", "Heat detector"},
    {6, "Failure", "Failure"},
    {7, "Door open", "Port ouverte"},
    {8, "Wheel failure", "Wheel failure"},
    {9, "Mech. brk gnd", "Mech. brk gnd"},
    {10, "Safety belt 2", "Ceinture 2"},
    {11, "FIRE", "FEU"},
    {12, "Door 2 open", "Port ouverte 2"},
    {13, "Seat", "Seat"},
    {15, "SeatLeft", nullptr},
    {16, "SeatRight", nullptr},
    {14, "Gate", "Gate"},
    {17, "Bridge", "Bridge"},
};

} // namespace

void QSafety::GetText(int flags, qstring &out) {
  GetText(flags, out, app && app->GetLanguageNumber() == 1);
}

void QSafety::GetText(int flags, qstring &out, bool french) {
  if (flags == 0) {
    out = french ? "OK" : "SAFE";
    return;
  }
  // Must come before the loop: -1 has every bit set and would list the whole table.
  if (flags == UNKNOWN) {
    out = french ? "Inconnue" : "Unknown";
    return;
  }
  std::string text;
  for (const SafetyText &t : TEXTS) {
    const char *s = french ? t.french : t.english;
    // Bits 14 and 15 together give "SeatLeft" before "Gate", by table order; in French bit 15 adds
    // nothing.
    if (!(flags & (1 << t.bit)) || !s) continue;
    if (!text.empty()) text += '\n';
    text += s;
  }
  out = text.c_str();
}

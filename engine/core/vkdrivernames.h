// Driver names for the race displays: filtered, abbreviated, shortened.
#pragma once

class qstring;

// Letters, digits, space, '%' and '_' of the first 1023 characters.
void vkFilterName(const char *text, qstring &out);
const char *vkGetSkillName(int level); // 0 "Pro", 1 "Semi-Pro", 2 "Beginner", else "-"
// Three upper-case letters: "Alpha Beta Gamma" gives "AGA", "Driver 7" "DR7".
void vkGetDriverAbbreviation(const char *name, qstring &out);
// Appends about n characters of the name: "J. Surname", or the name itself
// when it is one word.
void vkShortenDriverName(const char *name, qstring &out, int n);

/*
 * Builds the outgoing text of statistics requests and turns the replies into caller-owned records.
 * Requests come in two forms, an encoded HTTP query and a blank-separated link line, and replies
 * in two matching forms, XML read by element path and plain words read by index. Each list reader
 * wraps the reply in RStatsXmlReply or RStatsWords for the length of the call and copies fields
 * out one by one. Numbers from both kinds of reply go through ParseInt, so bad or oversized digits
 * give the same result in either.
 */
#include "engine/network/rstatsreply.h"

#include "engine/network/rstatsclient.h"
#include "vendax/core/qsplit.h"
#include "vendax/core/qxml.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsPlain(unsigned char c) { return isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

// Leading decimal digits with an optional sign, clamped to 32 bits; 0
// without any.
int ParseInt(const char *s) {
  // Null is accepted because RStatsXmlReply::Int() passes on whatever GetString() returns.
  if (!s) return 0;
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') s++;
  char *end = nullptr;
  // strtoll saturates at the 64-bit limits, so the clamp below also holds for longer digit runs:
  // "99999999999" gives 2147483647, and "12abc" gives 12 because parsing stops at the first
  // non-digit.
  const long long v = strtoll(s, &end, 10);
  if (end == s) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// "first" + " " + "last" when the last name is not empty.
void JoinName(const qstring &first, const qstring &last, qstring &out) {
  // out is overwritten before last is read, so out and last must be different strings.
  out = first;
  if (last.IsNotEmpty()) {
    out += " ";
    out += last;
  }
}

// Limits a caller's count to 0..max, so a negative n reads nothing and a large one stays within
// the entry array.
int Cap(int n, int max) { return n < 0 ? 0 : n > max ? max : n; }

} // namespace

void vkStatsURLEncode(const char *text, qstring &out) {
  static const char hex[] = "0123456789ABCDEF";
  out = "";
  if (!text) return;
  // The bytes are read as unsigned: a negative char would be outside what isalnum() accepts and
  // would give a bad index into hex. Byte 0xC3 splits into 12 and 3 and is written as "%C3".
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    if (IsPlain(*p)) {
      out += char(*p);
    } else {
      out += '%';
      out += hex[*p >> 4];
      out += hex[*p & 15];
    }
  }
}

// Only the value is encoded. The key goes in as it stands, separator included, so it must be
// literal text and not input. A null value leaves the key with nothing after it.
RStatsQuery &RStatsQuery::Add(const char *key, const char *value) {
  qstring encoded;
  vkStatsURLEncode(value, encoded);
  text_ += key;
  text_ += encoded;
  return *this;
}

RStatsQuery &RStatsQuery::Add(const char *key, int value) {
  // The longest int, "-2147483648", takes 12 bytes with its terminator.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  return Add(key, buf);
}

// The word is appended even when it is refused, and only the first offending word is kept for the
// report. The caller has to test IsRefused() before using the text.
RStatsLine &RStatsLine::Word(const char *word) {
  if (!word) word = "";
  for (const char *p = word; *p; p++) {
    if (isspace(static_cast<unsigned char>(*p)) && !refused_) {
      refused_ = true;
      refusedWord_ = word;
    }
  }
  text_ += " ";
  text_ += word;
  return *this;
}

RStatsLine &RStatsLine::Word(int value) {
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  return Word(buf);
}

RStatsLine &RStatsLine::Append(const char *text) {
  text_ += text;
  return *this;
}

// The parser object exists even for an empty reply, but it is never given input then; empty_ makes
// the readers below answer without consulting it.
RStatsXmlReply::RStatsXmlReply(const qstring &reply) : xml_(new QXml), empty_(reply.IsEmpty()) {
  if (!empty_) xml_->Parse(reply.GetCString(), reply.GetLength());
}

// Defined here because the header only forward-declares QXml, and unique_ptr needs the complete
// type to delete it. The same holds for RStatsWords and QSplit.
RStatsXmlReply::~RStatsXmlReply() = default;

bool RStatsXmlReply::Has(const char *path) const { return !empty_ && xml_->Find(path) != nullptr; }

void RStatsXmlReply::Text(const char *path, qstring &out) const {
  const char *v = empty_ ? nullptr : xml_->GetString(path);
  out = v ? v : "";
}

int RStatsXmlReply::Int(const char *path) const {
  return empty_ ? 0 : ParseInt(xml_->GetString(path));
}

// Returns the buffer so that the call can stand directly as a path argument. The next call with
// the same buffer overwrites the path, so it must be used before then.
const char *RStatsXmlReply::Item(char *buffer, int size, const char *list, int i,
                                 const char *rest) {
  snprintf(buffer, size_t(size), "%s%d%s", list, i, rest ? rest : "");
  return buffer;
}

RStatsWords::RStatsWords(const qstring &reply) : split_(new QSplit(reply.GetCString())) {}
RStatsWords::~RStatsWords() = default;
int RStatsWords::Count() const { return split_->GetCount(); }
const char *RStatsWords::Word(int i) const { return split_->GetArg(i).GetCString(); }
int RStatsWords::Int(int i) const { return ParseInt(Word(i)); }

int vkStatsReplyInt(const char *reply) { return ParseInt(reply); }

// Fills the first n entries by zero-based element number. Nothing reports how many the reply
// really held: an element that is missing leaves its entry with empty texts and zeros, and entries
// from n on keep their old contents.
void vkStatsReadBestDistances(const qstring &reply, int n, RStatsBestDistances *list) {
  RStatsXmlReply x(reply);
  n = Cap(n, RStatsBestDistances::MAX);
  char path[128];
  const char *L = "bestdistances.bestdistance";
  for (int i = 0; i < n; i++) {
    RStatsBestDistances::Entry &e = list->entry[i];
    qstring first, last;
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".cid"), e.cid);
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".customer.firstname"), first);
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".customer.lastname"), last);
    JoinName(first, last, e.name);
    e.distance = x.Int(RStatsXmlReply::Item(path, sizeof path, L, i, ".distance"));
    e.time_driven = x.Int(RStatsXmlReply::Item(path, sizeof path, L, i, ".time_driven"));
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".racedate"), e.racedate);
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".racetime"), e.racetime);
    e.level = x.Int(RStatsXmlReply::Item(path, sizeof path, L, i, ".level"));
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".car"), e.car);
  }
}

// Works like vkStatsReadBestDistances(), with a lap time in place of the distance and driving
// time.
void vkStatsReadBestLaps(const qstring &reply, int n, RStatsBestLaps *list) {
  RStatsXmlReply x(reply);
  n = Cap(n, RStatsBestLaps::MAX);
  char path[128];
  const char *L = "bestlaps.bestlap";
  for (int i = 0; i < n; i++) {
    RStatsBestLaps::Entry &e = list->entry[i];
    qstring first, last;
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".cid"), e.cid);
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".customer.firstname"), first);
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".customer.lastname"), last);
    JoinName(first, last, e.name);
    e.laptime = x.Int(RStatsXmlReply::Item(path, sizeof path, L, i, ".laptime"));
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".racedate"), e.racedate);
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".racetime"), e.racetime);
    e.level = x.Int(RStatsXmlReply::Item(path, sizeof path, L, i, ".level"));
    x.Text(RStatsXmlReply::Item(path, sizeof path, L, i, ".car"), e.car);
  }
}

int vkStatsReadHeats(const qstring &reply, qstring *heats, int max) {
  RStatsXmlReply x(reply);
  char path[64];
  int i = 0;
  for (; i < max; i++) {
    // The first missing number ends the list: with heat0, heat1 and heat3 in the reply, two heats
    // are returned.
    if (!x.Has(RStatsXmlReply::Item(path, sizeof path, "heat", i, ""))) break;
    heats[i] = x.Int(RStatsXmlReply::Item(path, sizeof path, "heat", i, ".id"));
  }
  return i;
}

int vkStatsReadHeatDrivers(const qstring &reply, RStatsHeatDrivers *drivers) {
  RStatsXmlReply x(reply);
  char path[64];
  int count = 0;
  // Drivers are numbered from 1 in the reply but stored from 0, so driver1 lands in entry[0].
  // Entries past the returned count are not cleared.
  for (int k = 1; k <= RStatsHeatDrivers::MAX; k++) {
    if (!x.Has(RStatsXmlReply::Item(path, sizeof path, "driver", k, ""))) break;
    RResultRecord &r = drivers->entry[k - 1];
    x.Text(RStatsXmlReply::Item(path, sizeof path, "driver", k, ".cid"), r.cid);
    r.bestlap = x.Int(RStatsXmlReply::Item(path, sizeof path, "driver", k, ".bestlap"));
    x.Text(RStatsXmlReply::Item(path, sizeof path, "driver", k, ".racedate"), r.racedate);
    x.Text(RStatsXmlReply::Item(path, sizeof path, "driver", k, ".racetime"), r.racetime);
    x.Text(RStatsXmlReply::Item(path, sizeof path, "driver", k, ".car"), r.car);
    x.Text(RStatsXmlReply::Item(path, sizeof path, "driver", k, ".track"), r.track);
    count = k;
  }
  drivers->count = count;
  return count;
}

int vkStatsReadCompetitions(const qstring &reply, qstring *ids, qstring *names, int count,
                            int *maxID) {
  // An empty reply returns before anything is written, so *maxID, ids and names keep their earlier
  // values.
  if (reply.IsEmpty()) return 0;
  RStatsXmlReply x(reply);
  if (maxID) *maxID = x.Int("competitions.max_id");
  char path[96];
  for (int i = 0; i < count; i++) {
    ids[i] = x.Int(RStatsXmlReply::Item(path, sizeof path, "competitions.competition", i, ".id"));
    x.Text(RStatsXmlReply::Item(path, sizeof path, "competitions.competition", i, ".name"),
           names[i]);
  }
  // This is the number of slots filled, not of competitions found; slots without an element have
  // an empty name.
  return count < 0 ? 0 : count;
}

int vkStatsReadLinkDistances(const qstring &reply, int n, RStatsBestDistances *list) {
  RStatsWords w(reply);
  n = Cap(n, RStatsBestDistances::MAX);
  int i = 0;
  // The test is on the last word of the group, so a cut-off group is dropped: 7 words give two
  // entries and the seventh word is ignored.
  for (; i < n && 3 * i + 2 < w.Count(); i++) {
    RStatsBestDistances::Entry &e = list->entry[i];
    e.cid = w.Word(3 * i);
    e.distance = w.Int(3 * i + 1);
    e.time_driven = w.Int(3 * i + 2);
  }
  return i;
}

int vkStatsReadLinkLaps(const qstring &reply, int n, bool withDates, RStatsBestLaps *list) {
  RStatsWords w(reply);
  n = Cap(n, RStatsBestLaps::MAX);
  // withDates must match what the reply carries, since it sets the step between entries. With
  // dates, 10 words give two entries (words 0-3 and 4-7); without dates they give five.
  const int group = withDates ? 4 : 2;
  int i = 0;
  for (; i < n && group * i + group - 1 < w.Count(); i++) {
    RStatsBestLaps::Entry &e = list->entry[i];
    e.cid = w.Word(group * i);
    e.laptime = w.Int(group * i + 1);
    if (withDates) {
      e.racedate = w.Word(group * i + 2);
      e.racetime = w.Word(group * i + 3);
    }
  }
  return i;
}

int vkStatsReadLinkCompetitions(const qstring &reply, qstring *ids, qstring *names, int count) {
  RStatsWords w(reply);
  int n = w.Count() / 2;
  if (n > count) n = count;
  if (n < 0) n = 0;
  for (int i = 0; i < n; i++) {
    ids[i] = w.Word(i);
    // All ids come first, then all names. The names start at half the word count and not at n,
    // which may have been lowered to count: with 6 words and count 2, the names are words 3 and 4.
    names[i] = w.Word(w.Count() / 2 + i);
  }
  return n;
}

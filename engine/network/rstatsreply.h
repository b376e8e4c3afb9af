// The statistics client's texts: the query of an HTTP command, the line of
// a link command, and readers of the service's replies. Replies come from
// the network, so the readers trust no count or length in them: an item
// list is read up to the caller's capacity, a missing element reads as
// empty text or 0, and the words of a link reply are taken only where the
// reply has them.
#pragma once

#include "vendax/core/qstring.h"

#include <memory>

class QSplit;
class QXml;
class RResultRecord;
struct RStatsBestDistances;
struct RStatsBestLaps;
struct RStatsHeatDrivers;

// Letters, digits and "-_.~" stay; every other byte becomes '%' and two
// hexadecimal digits, so a blank arrives as "%20" and a value never adds or
// changes a key of the query.
void vkStatsURLEncode(const char *text, qstring &out);

// "key=value&key=value": each key is given with its separator ("&car="),
// each value is encoded as it is added.
class RStatsQuery {
public:
  RStatsQuery &Add(const char *key, const char *value);
  RStatsQuery &Add(const char *key, int value);
  const char *GetCString() const { return text_.GetCString(); }

private:
  qstring text_;
};

// A link command: words joined by blanks. The reply is split on blanks, so
// a word holding a blank (or any white space) would shift every word after
// it: such a line is refused and never sent.
class RStatsLine {
public:
  explicit RStatsLine(const char *command) : text_(command) {}
  RStatsLine &Word(const char *word); // " " + word
  RStatsLine &Word(int value);
  RStatsLine &Append(const char *text); // literal text, unchecked
  bool IsRefused() const { return refused_; }
  const char *GetCString() const { return text_.GetCString(); }
  const char *GetRefusedWord() const { return refusedWord_.GetCString(); }

private:
  qstring text_, refusedWord_;
  bool refused_ = false;
};

// An XML reply read by dotted element paths whose first part is a top-level
// element ("customer.firstname").
class RStatsXmlReply {
public:
  explicit RStatsXmlReply(const qstring &reply);
  ~RStatsXmlReply();
  RStatsXmlReply(const RStatsXmlReply &) = delete;
  RStatsXmlReply &operator=(const RStatsXmlReply &) = delete;

  bool Has(const char *path) const;
  void Text(const char *path, qstring &out) const; // empty when absent
  int Int(const char *path) const;                 // 0 when absent or not a number
  // The path of list item i: "<list><i><rest>" ("bestlaps.bestlap", 3, ".cid"
  // gives "bestlaps.bestlap3.cid"). Paths longer than the buffer are cut.
  static const char *Item(char *buffer, int size, const char *list, int i, const char *rest);

private:
  std::unique_ptr<QXml> xml_;
  bool empty_;
};

// A link reply's words.
class RStatsWords {
public:
  explicit RStatsWords(const qstring &reply);
  ~RStatsWords();
  RStatsWords(const RStatsWords &) = delete;
  RStatsWords &operator=(const RStatsWords &) = delete;

  int Count() const;
  const char *Word(int i) const; // "" past the last
  int Int(int i) const;          // 0 past the last or not a number

private:
  std::unique_ptr<QSplit> split_;
};

// A whole reply as a decimal integer: 0 when empty or not a number.
int vkStatsReplyInt(const char *reply);

// The list readers, shared by the commands and the fuzz target. n is the
// caller's count, capped at the list's capacity.
void vkStatsReadBestDistances(const qstring &reply, int n, RStatsBestDistances *list);
void vkStatsReadBestLaps(const qstring &reply, int n, RStatsBestLaps *list);
int vkStatsReadHeats(const qstring &reply, qstring *heats, int max);
int vkStatsReadHeatDrivers(const qstring &reply, RStatsHeatDrivers *drivers);
int vkStatsReadCompetitions(const qstring &reply, qstring *ids, qstring *names, int count,
                            int *maxID);
// Link forms: words in groups of size into entries (at most n).
int vkStatsReadLinkDistances(const qstring &reply, int n, RStatsBestDistances *list);
int vkStatsReadLinkLaps(const qstring &reply, int n, bool withDates, RStatsBestLaps *list);
int vkStatsReadLinkCompetitions(const qstring &reply, qstring *ids, qstring *names, int count);

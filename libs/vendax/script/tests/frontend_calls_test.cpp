// Resolution of external calls: the longest registered pattern the line
// allows, overloads by exact parameter types with ties to the lowest id,
// conversions of arguments, and the "Expected:" list of what may follow.
#include "frontend_host.h"

#include <gtest/gtest.h>

namespace {

using vtest::FrontendHost;

bool RecordId(QScriptStack *stack, void *context, const char *tag, int values) {
  auto &log = *static_cast<std::vector<std::string> *>(context);
  std::string entry = tag;
  for (int i = 0; i < values; i++) {
    int type = stack->GetTopType();
    if (type == QSCRIPT_TYPE_INT) {
      int32_t v = 0;
      stack->Pop(QSCRIPT_TYPE_INT, v);
      entry += " i" + std::to_string(v);
    } else if (type == QSCRIPT_TYPE_FLOAT) {
      float v;
      stack->Pop(QSCRIPT_TYPE_FLOAT, v);
      entry += " f" + std::to_string((int)v);
    } else {
      return false;
    }
  }
  log.push_back(entry);
  return true;
}

bool Paint2(QScriptStack *s, void *c) { return RecordId(s, c, "paint2", 2); }
bool Paint3(QScriptStack *s, void *c) { return RecordId(s, c, "paint3", 3); }
bool PickA(QScriptStack *s, void *c) { return RecordId(s, c, "pickA", 1); }
bool PickB(QScriptStack *s, void *c) { return RecordId(s, c, "pickB", 1); }
bool PickC(QScriptStack *s, void *c) { return RecordId(s, c, "pickC", 2); }
bool PickD(QScriptStack *s, void *c) { return RecordId(s, c, "pickD", 2); }
bool Twice(QScriptStack *s, void *) {
  float v;
  return s->Pop(QSCRIPT_TYPE_FLOAT, v) && s->Push(QSCRIPT_TYPE_FLOAT, v * 2.0f);
}

class FrontendCalls : public ::testing::Test {
protected:
  FrontendCalls() {
    host_.Register(10, "paint.$.at.$", {{QSCRIPT_TYPE_INT, 1}, {QSCRIPT_TYPE_INT, 1}}, Paint2);
    host_.Register(11, "paint.$.at.$.size.$",
                   {{QSCRIPT_TYPE_INT, 1}, {QSCRIPT_TYPE_INT, 1}, {QSCRIPT_TYPE_INT, 1}}, Paint3);
    host_.Register(20, "pick.$", {{QSCRIPT_TYPE_FLOAT, 1}}, PickA);
    host_.Register(21, "pick.$", {{QSCRIPT_TYPE_FLOAT, 1}}, PickB);
    host_.Register(30, "choose.$.$", {{QSCRIPT_TYPE_INT, 1}, {QSCRIPT_TYPE_FLOAT, 1}}, PickC);
    host_.Register(31, "choose.$.$", {{QSCRIPT_TYPE_FLOAT, 1}, {QSCRIPT_TYPE_INT, 1}}, PickD);
    host_.Register(40, "twice.$", {{QSCRIPT_TYPE_FLOAT, 1}}, Twice, QSCRIPT_TYPE_FLOAT);
  }
  FrontendHost host_;
};

TEST_F(FrontendCalls, LongestPatternWins) {
  EXPECT_EQ(host_.Eval("paint 1 at 2 size 3\npaint 4 at 5\n"), "paint3 i3 i2 i1 paint2 i5 i4");
}

TEST_F(FrontendCalls, OverloadsByExactTypeTiesToLowestId) {
  // both take a float: the lowest id
  EXPECT_EQ(host_.Eval("pick 1.5\npick 2\n"), "pickA f1 pickA f2");
  // int, float matches 30 twice; float, int matches 31 twice; an int pair ties
  EXPECT_EQ(host_.Eval("choose(1) 2.0\nchoose(1.0) 2\nchoose(1) 2\n"),
            "pickC f2 i1 pickD i2 f1 pickC f2 i1");
  // the int of the script's own type goes first: record.$ has three overloads
  EXPECT_EQ(host_.Eval("record 2\nrecord 2.5\nrecord \"s\"\n"), "2 f2.5 's'");
}

TEST_F(FrontendCalls, ArgumentsAreConverted) {
  // float arguments to int parameters, an int to a float parameter
  EXPECT_EQ(host_.Eval("paint 1.0 at 2.0\nrecord twice 3\n"), "paint2 i2 i1 f6");
  // a call's value in an expression
  EXPECT_EQ(host_.Eval("float $x = twice(2) + 1\nrecord $x\n"), "f5");
}

TEST_F(FrontendCalls, OpenAndWriteAssignTheirFileVariable) {
  // the language's open and write compile through their hooks
  EXPECT_EQ(
      host_.Eval("file $f\nopen $f at \"out.txt\"\nwrite \"hello\" in $f\nflush $f\nrecord 1\n"),
      "1");
  host_.vm.reset(); // closes the file
  EXPECT_EQ(vtest::ReadFileBytes(host_.dir.file("out.txt")).rfind("hello", 0), 0u);
}

TEST_F(FrontendCalls, RefusedCallsSayWhy) {
  struct {
    const char *script, *message;
  } rows[] = {
      {"paint 1\n",
       "ERROR : Expected: 'at' for paint $ at $, 'at' for paint $ at $ size $ line 2 in "},
      {"paint 1 at\n", "ERROR : Expected: parameter for paint $ at $ line 2 in "},
      {"paint\n", "ERROR : Expected: parameter for paint $ at $ line 2 in "},
      {"float $v[3] = 1\npaint $v at 1\n",
       "ERROR : Array size mismatch, given 3, function needs 1. line 3 in "},
      {"file $f\npaint $f at 1\n", "ERROR : Can not convert from 'file' to 'int'. "},
  };
  for (auto &row : rows) {
    EXPECT_FALSE(host_.Compile(row.script)) << row.script;
    EXPECT_EQ(host_.Messages().rfind(row.message, 0), 0u) << row.script << "\n" << host_.Messages();
  }
}

} // namespace

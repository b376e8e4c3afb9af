// The compiler's messages: exact text, level, line and file of each error,
// and compilation stopping at the first statement with an error.
#include "frontend_host.h"

#include <gtest/gtest.h>

namespace {

using vtest::FrontendHost;

TEST(FrontendDiagnostics, TableOfErrors) {
  struct {
    const char *script;
    const char *line; // the first message line without " in <file>\n"
  } rows[] = {
      {"int $a\nint $a\n", "ERROR : '$a' already exists as keyword, variable or function. line 2"},
      {"int a\n", "ERROR : Variable 'a' must start with '$' sign. line 1"},
      {"int $v[1]\n", "ERROR : Arrays must be bigger than 1. line 1"},
      {"int $v[101]\n", "ERROR : Arrays are limited to a size of 100. line 1"},
      {"int $v[2.5]\n", "ERROR : Expected constant integer value for array '[i]'. line 1"},
      {"shared file $f\n", "ERROR : 'file' type can not be shared. line 1"},
      {"{\nshared int $s\n}\n", "ERROR : Shared variable '$s' can not be scoped. line 3"},
      {"and\n", "ERROR : Invalid operation 'and'. line 1"},
      {"\n\nbreak\n", "ERROR : You can only break inside a loop. line 3"},
      {"continue\n", "ERROR : You can only continue inside a loop. line 1"},
      {"return 1\n", "ERROR : Can only return inside a function. line 1"},
      {"if )\n", "ERROR : Missing operation. line 1"},
      {"while )\n", "ERROR : Missing operation. line 1"},
      {"else { }\n", "ERROR : Failed to create else. line 1"},
      {"func foo() { }\n", "ERROR : Function must have a return type. line 1"},
      {"func void f() { }\nfunc void f() { }\n", "ERROR : Function name already in use. line 2"},
      {"func void f { }\n", "ERROR : Missing '('. line 1"},
      {"func void f(int $a int $b) { }\n", "ERROR : Expected ',' or ')'. line 1"},
      {"func void f()\n", "ERROR : Missing '{'. line 2"},
      {"func int f() { return }\n", "ERROR : Missing operation. line 1"},
      {"func int f() { file $h\n return $h }\n", "ERROR : Can't convert types. line 2"},
      {"func int f() { float $v[2] = 1\n return $v }\n",
       "ERROR : Array size mismatch: 0 vs 2. line 2"},
      {"func void f(int $a) { }\nf(1, 2)\n", "ERROR : Expected ')' line 2"},
      {"func void f(int $a, int $b) { }\nf(1 2)\n", "ERROR : Invalid operation. line 2"},
      {"func void f(float $a) { }\nf(\"x\")\n", "ERROR : Can not convert types. line 2"},
      {"func void f(float $a[2]) { }\nf(1.5)\n", "ERROR : Array size mismatch: 2 vs 1. line 2"},
      {"import 5\n", "ERROR : Expected filename for 'import' line 2"},
      {"$nothing = 1\n", "ERROR : '$nothing' is not a valid constant value. line 1"},
      {"int $i = 1\nint $j = $i.q\n", "ERROR : Swizzle element 'q' does not exist. line 2"},
      {"int $a[2] = int[3] {1, 2}\n", "ERROR : Declared Array size does not match the number of "
                                      "values used (2), for array declaration 'int3' line 1"},
      {"int $a[2] = int[2] {1, 2\n", "ERROR : Expected '}' for array declaration 'int2' line 2"},
      {"int $a[2] = int[2] 1\n", "ERROR : Expected '{' for array declaration 'int2' line 1"},
      {"file $f\nint $a[2] = int[2] {$f, 1}\n",
       "ERROR : Can not convert types file to int. line 2"},
      {"{\nint $a = 1\n", "FATAL : Not all scopes are closed (missing '}'). line 0"},
  };
  // A new host for each row brings a new compiler, so a name such as $a or f declared by one row
  // can't clash with the next.
  for (auto &row : rows) {
    FrontendHost host;
    EXPECT_FALSE(host.Compile(row.script)) << row.script;
    std::string m = host.Messages();
    std::string first = m.substr(0, m.find('\n'));
    // A message shorter than the expected text has no tail to cut: substr with a start past the
    // end throws std::out_of_range and would end the test before the later rows. The row is
    // reported here and the loop goes on.
    if (first.size() < std::string(row.line).size()) {
      ADD_FAILURE() << row.script << "\n" << m;
      continue;
    }
    std::string expected = row.line;
    EXPECT_EQ(first.substr(0, expected.size()), expected) << row.script << "\n" << m;
    // the file is the one being read
    if (expected.rfind("FATAL", 0) != 0) {
      // What follows the prefix must be exactly the path Compile wrote to. FATAL rows get the
      // prefix check alone.
      EXPECT_EQ(first.substr(expected.size()), " in " + host.dir.file("main.rsx")) << row.script;
    }
  }
}

TEST(FrontendDiagnostics, SourceNameChecks) {
  FrontendHost host;
  host.Write("a.RSX", "int $a\n");
  EXPECT_FALSE(host.CompileFile(host.dir.file("a.RSX")));
  EXPECT_EQ(host.Messages(), "ERROR : QScript::LoadScript: Extension not supported '" +
                                 host.dir.file("a.RSX") + "'. line 0 in NONE\n");
  // The same host compiles again; the exact comparison below holds only if the first refusal's
  // message is dropped by then.
  EXPECT_FALSE(host.CompileFile(host.dir.file("none.rsx")));
  EXPECT_EQ(host.Messages(), "ERROR : QScript::LoadScript: File '" + host.dir.file("none.rsx") +
                                 "' does not exist. line 0 in NONE\n");
}

TEST(FrontendDiagnostics, StopsAtTheFirstErrorStatement) {
  FrontendHost host;
  EXPECT_FALSE(host.Compile("int $a = 1\nbreak\ncontinue\nint $a\n"));
  // only the failing statement's message is kept; nothing after it is read
  EXPECT_EQ(host.Messages(), "ERROR : You can only break inside a loop. line 2 in " +
                                 host.dir.file("main.rsx") + "\n");
  // a good script leaves no messages and a file that runs
  EXPECT_TRUE(host.Compile("int $a = 1\nrecord $a\n"));
  // The failed compile declared $a too, so this success shows that names, like messages, don't
  // carry over between compiles of one host.
  EXPECT_EQ(host.Messages(), "");
}

// The source is valid, so a false result has to come from the output side. The compiler is called
// directly because CompileFile always writes to main.rcx.
TEST(FrontendDiagnostics, FailedGenerationFailsTheCompile) {
  FrontendHost host;
  host.Write("ok.rsx", "record 1\n");
  // the target can't be written: a folder stands in its way
  std::string target = host.dir.file("out.rcx");
  std::filesystem::create_directory(target);
  EXPECT_FALSE(
      host.compiler.Compile(qstring(host.dir.file("ok.rsx").c_str()), qstring(target.c_str())));
  // a target without the .rcx extension
  EXPECT_FALSE(host.compiler.Compile(qstring(host.dir.file("ok.rsx").c_str()),
                                     qstring(host.dir.file("out.bin").c_str())));
}

} // namespace

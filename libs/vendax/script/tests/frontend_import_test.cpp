// Imports: names relative to the importing file's folder, backslashes read
// as '/', ".." segments removed, and an import loop stopped at its limit.
#include "frontend_host.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using vtest::FrontendHost;

// lib/math.rsx is looked up from scripts, then ../common/const.rsx from scripts/lib, which gives
// scripts/common/const.rsx. Looked up from main.rsx's folder, the second would point outside
// scripts and fail. The result 49 is 7 * 7 and needs both files.
TEST(FrontendImport, RelativeFoldersBackslashesAndDotDot) {
  FrontendHost host;
  std::filesystem::create_directories(host.dir.file("scripts/lib"));
  std::filesystem::create_directories(host.dir.file("scripts/common"));
  host.Write("scripts/lib/math.rsx",
             "func int square(int $x) { return $x * $x }\nimport \"..\\\\common\\\\const.rsx\"\n");
  host.Write("scripts/common/const.rsx", "int $seven = 7\n");
  host.Write("scripts/main.rsx", "import \"lib\\\\math.rsx\"\nrecord square($seven)\n");
  ASSERT_TRUE(host.CompileFile(host.dir.file("scripts/main.rsx"))) << host.Messages();
  EXPECT_EQ(host.Run(), QScriptVirtualMachine::QSVM_END);
  std::vector<std::string> expected = {"49"};
  EXPECT_EQ(host.log, expected);
}

// The imported text is compiled in the function's scope, so it can read the parameter $n: f(4)
// records 4 * 2.
TEST(FrontendImport, ImportInsideAFunctionBody) {
  FrontendHost host;
  host.Write("body.rsx", "record $n * 2\n");
  EXPECT_EQ(host.Eval("func void f(int $n) {\nimport \"body.rsx\"\n}\nf(4)\n"), "8");
}

// The folder sub is never created, so ".." has to be removed from the name itself, without asking
// the file system.
TEST(FrontendImport, MissingFileIsNamedWithItsPath) {
  FrontendHost host;
  EXPECT_FALSE(host.Compile("import \"sub/../gone.rsx\"\n"));
  EXPECT_EQ(host.Messages(), "ERROR : File '" + host.dir.file("gone.rsx") +
                                 "' does not exist for import. line 2 in " +
                                 host.dir.file("main.rsx") + "\n");
}

TEST(FrontendImport, ImportLoopStopsAtItsLimit) {
  FrontendHost host;
  host.Write("a.rsx", "import \"b.rsx\"\n");
  host.Write("b.rsx", "import \"a.rsx\"\n");
  EXPECT_FALSE(host.CompileFile(host.dir.file("a.rsx")));
  std::string m = host.Messages();
  // Only the start is compared, since the file named after it depends on where in the a, b, a
  // chain the limit falls.
  EXPECT_EQ(m.rfind("FATAL : Import loop detected. line 2 in ", 0), 0u) << m;
}

// The path main.rsx has no folder part to put before lib.rsx, so the import has to be found from
// the working folder.
TEST(FrontendImport, FileGivenWithoutAFolder) {
  FrontendHost host; // the working folder is the host's folder
  host.Write("lib.rsx", "int $x = 3\n");
  host.Write("main.rsx", "import \"lib.rsx\"\nrecord $x\n");
  ASSERT_TRUE(host.CompileFile("main.rsx")) << host.Messages();
  EXPECT_EQ(host.Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(host.log.size(), 1u);
}

} // namespace

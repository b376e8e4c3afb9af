// The model tools from the editor's menu row and keys, in this process on
// the sample oval: the shader template, the VRML export and the DOF import
// with their questions and boxes. (The splitter's picture: the program's
// own test.)
#include "editortest.h"

#include "editormodes.h"

#include "engine/track/rtrackvrml.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum { IMPORT_DOF = 4, SHADER_TEMPLATES = 10 };

class EditorModelTools : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() {
    StartEditor("settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=oval\n}\n");
  }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    app->SetModifiers(0);
    SetMode(0);
    transcript_.Take();
  }

  static void Click(int menuButton) { etest::ClickWidget(editor.widgets.menu[menuButton]); }
  static void Key(int key) { etest::PressKey(key); }

  etest::Transcript transcript_;
};

TEST_F(EditorModelTools, ShaderTemplateVrmlExportAndTheImportFromTheMenuAndTheKeys) {
  ASSERT_STREQ(editor.track->GetName(), "oval");
  Click(SHADER_TEMPLATES);
  EXPECT_TRUE(fs::exists("data/tracks/oval/track_template.shd"));
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{
                "Info | Shader templates written in data/tracks/oval/track_template.shd -> OK"});

  Key(QApp::MOD_CTRL | 'W');
  EXPECT_TRUE(fs::exists("data/tracks/oval/wrl/objects_group_0.wrl"));
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{
                "Export all DOF files to WRL | This may take a while, are you sure? -> OK"});

  // The menu's import drops the cached collision tree; the key keeps it.
  const int nodes = editor.track->GetNodeCount();
  fs::create_directories("data/tracks/oval/cache");
  vtest::WriteFileBytes("data/tracks/oval/cache/trackcollision.bin", "tree");
  PTestQueueAnswer(true, "ground*");
  Key('I');
  EXPECT_EQ(editor.track->GetNodeCount(), nodes + 1);
  EXPECT_TRUE(fs::exists("data/tracks/oval/cache/trackcollision.bin"));
  PTestQueueAnswer(true, "nothing*");
  Click(IMPORT_DOF);
  EXPECT_EQ(editor.track->GetNodeCount(), nodes + 1);
  EXPECT_FALSE(fs::exists("data/tracks/oval/cache/trackcollision.bin"));
  EXPECT_EQ(
      transcript_.TakeDialogs(),
      (std::vector<std::string>{"Import DOF files | Enter filter expression: -> OK \"ground*\"",
                                "Import DOF files | Enter filter expression: -> OK \"nothing*\""}));
}

} // namespace

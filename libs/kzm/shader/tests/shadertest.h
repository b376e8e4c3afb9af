// GL window, fresh global state and a scratch folder for the shader tests.
#pragma once

#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/tests/sourcedir.h"
#include "vendax/core/tests/support.h"

#include <string>

namespace shadertest {

inline std::string ShippedFolder(const char *sub) {
  return vtest::SourceDir() + "/data/renderer/" + sub;
}

class ShaderTest : public kzmtest::GLTest {
protected:
  void SetUp() override {
    kzmtest::GLTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the manager is asked for.
    if (IsSkipped() || HasFatalFailure()) return;
    manager_ = kzmGetGPUShaderManager();
    ASSERT_TRUE(manager_);
  }
  std::string Write(const std::string &name, const std::string &text) {
    vtest::WriteFileBytes(dir_.file(name), text);
    return dir_.file(name);
  }
  DGPUShaderManager *manager_ = nullptr;
  vtest::TempDir dir_;
};

// The caller has to set modelViewProj: a uniform starts as zero, which would collapse all vertices
// into one point.
inline const char *PASS_V = "#version 450 compatibility\n"
                            "uniform mat4 modelViewProj;\n"
                            "void main() { gl_Position = modelViewProj * gl_Vertex;"
                            " gl_FrontColor = gl_Color; }\n";

// The text is pasted in as the arguments of vec4, so "1,0,0,1" gives opaque red.
inline std::string SolidF(const char *colour) {
  return std::string("#version 450 compatibility\nvoid main() { gl_FragColor = vec4(") + colour +
         "); }\n";
}

} // namespace shadertest

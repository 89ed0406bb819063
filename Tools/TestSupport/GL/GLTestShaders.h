#pragma once
// Shaders that GL drawing tests build in memory from GLSL text. On the OpenGL device a
// program's text holds every stage (VERTEX and FRAGMENT sections), so a pass needs only its
// vertex stage: one sub-program per variant, chosen by the variant's keywords.
//
//     ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Unlit", text, {kGfxCompareAlways, false, kGfxCullOff});
//     Shader* shader = test::MakeShaderOfPasses("Test/Unlit", {pass});
//
// The shader is registered with the object registry and owns its runtime form (which owns the
// passes); the test deletes it (Object::Delete). A pass not given to a shader is released by
// the test.
//
// Threads: main thread only.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"

namespace morix
{
class Shader;
class ShaderPass;

namespace test
{
// The depth test and writes of a test pass, and its culling (none given: the pass's default).
struct GLSLPassStates
{
    GLSLPassStates(GfxCompareFunction zTest, bool zWrite) : zTest(zTest), zWrite(zWrite) {}
    GLSLPassStates(GfxCompareFunction zTest, bool zWrite, GfxCullMode culling) : zTest(zTest), zWrite(zWrite), culling(culling) {}

    GfxCompareFunction zTest;
    bool zWrite;
    std::optional<GfxCullMode> culling;
};

// One variant of a pass's program: the keywords it is chosen for and its text.
using GLSLPassVariant = std::pair<ShaderKeywordSet, std::string>;

// A normal pass whose vertex stage holds the variants (sub-programs named name, of the program
// type), with the states.
ShaderPass* MakeGLSLPass(GpuProgramType type, const char* name, const std::vector<GLSLPassVariant>& variants, const GLSLPassStates& states);
// The pass of one variant without keywords.
ShaderPass* MakeGLSLPass(GpuProgramType type, const char* name, const std::string& text, const GLSLPassStates& states);

// A shader named name whose runtime form is one sub-shader of the passes, in order.
Shader* MakeShaderOfPasses(const char* name, const std::vector<ShaderPass*>& passes);

// The built-in clear shader ("Internal-Clear.shader") in memory under the instance ID the
// built-in resource table gives its name, where the quad clear finds it: eight passes running the
// program, pass n writing what the clear flags n name (bit 0 colour, bit 1 depth, bit 2 stencil,
// replaced by 0), depth test "always", no culling. Null when the table has no ID for the name
// (it was filled without an object store).
Shader* MakeBuiltinClearShader(GpuProgramType type, const std::string& program);
} // namespace test
} // namespace morix

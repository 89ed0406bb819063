// The three built-in cube filter shaders: each links for the test context's family (GLSL 1.50
// core, ES 3.00, ES 1.00) with the uniforms the passes set, and each asset has one pass over
// cube textures of the names the passes bind. What they draw is checked through the passes
// themselves (Runtime/Rendering/Tests/GL/CubemapFilteringGLTests.cpp).
#include "Tools/BuiltinShaders/CubeFilterShaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs one table of shader kinds through two tests. The first links each kind's program and looks
// up the uniforms listed for it; the second builds each kind's asset and compares its name, pass
// state and properties with the same row. A new kind therefore needs just a row here to be covered
// by both, with its textures in property order.
struct KindCase
{
    CubeFilterMaterialKind kind;
    const char* name;
    // Order matters: the asset test compares entry i with property i, and the length with the
    // property count.
    std::vector<const char*> textures;
    // Used by the link test alone. The asset may not list these as properties: the blur row has
    // four, yet its asset must have exactly one property, "_MainTex".
    std::vector<const char*> floats;
};

const KindCase kKinds[] = {
    {kCubeFilterBlend, "Hidden/CubeBlend", {"_TexA", "_TexB"}, {"_value", "_Level"}},
    {kCubeFilterCopy, "Hidden/CubeCopy", {"_MainTex"}, {"_Level"}},
    {kCubeFilterBlur, "Hidden/CubeBlur", {"_MainTex"}, {"_Level", "_Texel", "_Scale", "_Radius"}},
};

using CubeFilterShadersGL = test::GLTest;

TEST_F(CubeFilterShadersGL, EachKindLinksWithTheUniformsItsPassSets)
{
    for (const KindCase& c : kKinds)
    {
        SCOPED_TRACE(c.name);
        const std::string program = GetBuiltinCubeFilterProgramText(c.kind, test::DeviceKindOfLevel(Level()));
        ASSERT_FALSE(program.empty());
        // Freed at the end of each turn, since this fixture is the plain GLTest and keeps no
        // program name.
        const uint32_t linked =
            test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es), test::GLSLStageText(program, "FRAGMENT", Level().es),
                                    {{0, "in_POSITION0"}, {1, "in_TEXCOORD0"}});
        ASSERT_NE(linked, 0u);
        // A location of -1 means the uniform is undeclared or was dropped by the linker as unused,
        // so 0 or more shows that the program really uses it.
        for (const char* uniform : {"morix_MatrixVP", "morix_ObjectToWorld"})
            EXPECT_GE(gl().GetUniformLocation(linked, uniform), 0) << uniform;
        for (const char* uniform : c.textures)
            EXPECT_GE(gl().GetUniformLocation(linked, uniform), 0) << uniform;
        // ES 2 without explicit mips samples level 0 and drops "_Level".
        for (const char* uniform : c.floats)
            if (!(Level().es && Level().major < 3 && std::string(uniform) == "_Level"))
                EXPECT_GE(gl().GetUniformLocation(linked, uniform), 0) << uniform;
        gl().DeleteProgram(linked);
    }
}

TEST(CubeFilterShadersAsset, EachKindHasOnePassOverCubeTextures)
{
    for (const KindCase& c : kKinds)
    {
        SCOPED_TRACE(c.name);
        const ShaderAssetDesc asset = MakeBuiltinCubeFilterShaderAsset(c.kind);
        EXPECT_EQ(asset.name, c.name);
        EXPECT_EQ(asset.blobs.platforms.size(), 3u);
        ASSERT_EQ(asset.parsedForm.m_SubShaders.size(), 1u);
        ASSERT_EQ(asset.parsedForm.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = asset.parsedForm.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State.zTest.val, float(kGfxCompareAlways));
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
        EXPECT_EQ(pass.m_State.culling.val, float(kGfxCullOff));
        // Stops the test on a mismatch, so the loop below cannot index past the properties.
        ASSERT_EQ(asset.parsedForm.m_PropInfo.m_Props.size(), c.textures.size());
        for (size_t i = 0; i < c.textures.size(); ++i)
        {
            EXPECT_EQ(asset.parsedForm.m_PropInfo.m_Props[i].m_Name, c.textures[i]);
            EXPECT_EQ(asset.parsedForm.m_PropInfo.m_Props[i].m_DefTexture.m_TexDim, kSerializedTextureDimensionCube);
        }
    }
    // Values outside the table must give an empty result: an asset without a name for the count,
    // and empty program text for -1 even with a renderer that has programs.
    EXPECT_EQ(MakeBuiltinCubeFilterShaderAsset(kCubeFilterMaterialCount).name, "");
    EXPECT_TRUE(GetBuiltinCubeFilterProgramText(static_cast<CubeFilterMaterialKind>(-1), GfxDeviceRenderer::OpenGLCore).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

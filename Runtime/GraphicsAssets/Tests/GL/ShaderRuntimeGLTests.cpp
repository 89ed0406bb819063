// Runtime forms made in memory and drawn on llvmpipe into the device's 64 x 64 back buffer: the
// sub-shader the choice makes active draws a rectangle with its first pass. Each pass is one
// vertex-stage set holding one GLSL program that writes a constant colour k/255 (so the stored
// byte is k exactly). Expected images come from the shared edge-function rasteriser over the
// test's rectangle and colours; tolerance 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

constexpr GLTestColor kBackground{0, 0, 0, 0};
constexpr GLTestColor kMagenta{255, 0, 255, 255};
constexpr GLTestColor kForwardColor{40, 80, 120, 200};
constexpr GLTestColor kVertexLitColor{150, 20, 30, 90};
constexpr GLTestColor kThirdColor{10, 200, 60, 255};

// The operands carry ".0" because GLSL divides integers as integers: 40 / 255 would be 0, whereas
// Unit(40) gives "40.0 / 255.0", which an 8-bit target stores as 40.
std::string Unit(uint8_t v) { return std::to_string(int(v)) + ".0 / 255.0"; }

// Position straight from channel 0 to clip space, the colour as a constant.
std::string SolidColorProgram(const test::GLTestLevelInfo& level, GLTestColor c)
{
    // The #version directive has to come before everything but comments and blank space, so the
    // text starts with it. Both dialects accept in/out variables, which lets one body serve
    // either.
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n}\n#endif\n";
    // GLSL ES gives fragment shaders no default precision for float, so the precision statement is
    // required there; desktop GLSL 1.50 accepts it without effect.
    text += "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(" + Unit(c.r) + ", " + Unit(c.g) +
            ", " + Unit(c.b) + ", " + Unit(c.a) + ");\n}\n#endif\n";
    return text;
}

// Compiles, but cannot link: the fragment stage reads a varying the vertex stage writes as
// another type.
std::string UnlinkableProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    // v_Tint is a vec4 here and a vec2 in the fragment stage. Each stage is valid alone, so the
    // mismatch only shows when the two are linked.
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nout vec4 v_Tint;\nvoid main()\n{\n    v_Tint = in_POSITION0;\n    gl_Position = in_POSITION0;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nin vec2 v_Tint;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(v_Tint, 0.0, 1.0);\n}\n#endif\n";
    return text;
}

struct NdcRect
{
    // On the 64-pixel target an edge v lands at (v + 1) * 32. For kInnerRect, x runs from 16 to 40
    // and y from 8 to 48; the far edges are exclusive, hence 16..39 and 8..47.
    float x0, y0, x1, y1;
};
// Pixels x 16..39, y 8..47.
constexpr NdcRect kInnerRect{-0.5f, -0.75f, 0.25f, 0.5f};

// Every test draws the same rectangle, so a picture tells by its colour alone which sub-shader
// drew. The fixture owns the shaders passed to Keep, and puts the global maximum LOD back after
// each test.
class ShaderRuntimeGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal assertion leaves only the function it is in, so a failed base SetUp still
        // returns here. Without this check the lines below would go on to use the device.
        if (HasFatalFailure())
            return;
        m_SavedLOD = GetGlobalMaximumShaderLOD();
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        m_Declaration = PositionDeclaration();
        ASSERT_NE(m_Declaration, nullptr);
        m_Context.stateFlag = 1;
        // The error shader's program depends on Level(), so it is built after the base SetUp. Its
        // LOD of 0 lies under every maximum these tests set.
        m_Environment = std::make_unique<test::ErrorShaderEnvironment>(SubShaderOf(0, "Always", SolidColorProgram(Level(), kMagenta)));
        // Failures still queued from earlier work are taken and dropped, so that a test processes
        // just its own. The contents don't matter, so one array serves both outputs.
        dynamic_array<int32_t> drained(kMemTempAlloc);
        TakeDeferredShaderFailures(drained, drained);
    }

    void TearDown() override
    {
        // After a repair a shader's runtime is the environment's shared one, so the shaders are
        // deleted while the environment still exists. Both go before the base TearDown ends the
        // device's use.
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
        m_Shaders.clear();
        m_Environment.reset();
        if (m_Device != nullptr)
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        StoreGlobalMaximumShaderLOD(m_SavedLOD);
        dynamic_array<int32_t> drained(kMemTempAlloc);
        TakeDeferredShaderFailures(drained, drained);
        GLDeviceTest::TearDown();
    }

    // A sub-shader of one pass of the light mode whose vertex stage holds the GLSL; depth
    // neither tested nor written.
    SubShader* SubShaderOf(int32_t lod, const char* lightMode, const std::string& glsl)
    {
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Runtime", glsl, {kGfxCompareAlways, false});
        // The tag is written before the light mode is computed from the pass.
        pass->GetTags()[kShaderTagLightMode] = ShaderTagToID(lightMode);
        pass->ComputeLightModeAndFlags();
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        subShader->SetLOD(lod);
        subShader->AddPass(pass);
        return subShader;
    }

    // Returns its argument, so creation can be wrapped in the call. The shader is then deleted in
    // TearDown even when an assertion ends the test early.
    Shader* Keep(Shader* shader)
    {
        m_Shaders.push_back(shader);
        return shader;
    }

    // As a material draws with the shader: the active sub-shader's first pass over the
    // rectangle, on a cleared target.
    void DrawActive(Shader& shader)
    {
        // Clears to the same zero bytes as kBackground. It also wipes the previous picture, so a
        // draw that does nothing cannot pass on an earlier result.
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        // The runtime is fetched anew for each draw because a repair replaces it. If it is null,
        // the assertion leaves just this helper, and the caller's image comparison still runs, on
        // a cleared target.
        ShaderRuntime* runtime = shader.GetRuntime();
        ASSERT_NE(runtime, nullptr);
        // The states are prepared under key 0 with no property sheet, and Apply below must be
        // given the same key and sheet to find them.
        runtime->PrepareRenderStates(0, nullptr, &m_Context.properties);
        ShaderPass* pass = runtime->GetActiveSubShader().GetPass(0);
        RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
        pass->Apply(0, nullptr, m_Context, &shader, 0, nullptr, programs, nullptr);
        const NdcRect& r = kInnerRect;
        DrawClipRectangle(m_Declaration, r.x0, r.y0, r.x1, r.y1);
    }

    testing::AssertionResult DrewRectangleIn(GLTestColor color, const std::string& what)
    {
        GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
        using test::WindowX;
        const NdcRect& r = kInnerRect;
        const float x[4] = {WindowX(r.x0), WindowX(r.x1), WindowX(r.x1), WindowX(r.x0)};
        // WindowX also maps y, which works because the target is square.
        const float y[4] = {WindowX(r.y0), WindowX(r.y0), WindowX(r.y1), WindowX(r.y1)};
        // The rectangle is split along the diagonal from corner 0 to corner 2. Both halves have
        // one colour, so it makes no difference which of them covers a pixel on the diagonal.
        test::RasteriseTriangle(expected, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(expected, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
        return test::ImagesMatch(ReadBack(), expected, 0,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" + Level().name);
    }

    int32_t m_SavedLOD = kUnlimitedShaderLOD;
    ShaderPassContext m_Context{kMemShader};
    VertexDeclaration* m_Declaration = nullptr;
    std::unique_ptr<test::ErrorShaderEnvironment> m_Environment;
    std::vector<Shader*> m_Shaders;
    std::vector<GfxBuffer*> m_Buffers;
};

// A sub-shader qualifies when its LOD is not above the maximum, and the first that qualifies is
// active. Unlimited picks 300; 200 rules that out and leaves 100.
TEST_F(ShaderRuntimeGLTest, TheActiveSubShaderFollowsTheGlobalMaximumLOD)
{
    Shader* shader = Keep(test::MakeTestShader("Test/Lod", test::MakeTestRuntime("Test/Lod",
        {SubShaderOf(300, "ForwardBase", SolidColorProgram(Level(), kForwardColor)), SubShaderOf(100, "Vertex", SolidColorProgram(Level(), kVertexLitColor))})));
    Shader::SetGlobalMaximumLOD(kUnlimitedShaderLOD);
    DrawActive(*shader);
    EXPECT_TRUE(DrewRectangleIn(kForwardColor, "unlimited"));
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_EQ(shader->GetRuntime()->GetRenderPathSlot(kShaderRenderPathVertexLit), 1);
    DrawActive(*shader);
    EXPECT_TRUE(DrewRectangleIn(kVertexLitColor, "lod-200"));
    // The limit is inclusive: a maximum of exactly 300 admits the LOD 300 sub-shader again, which
    // also shows that raising the maximum repeats the choice.
    Shader::SetGlobalMaximumLOD(300);
    DrawActive(*shader);
    EXPECT_TRUE(DrewRectangleIn(kForwardColor, "lod-300"));
}

// The chain is built from its end, since a fallback is looked up by name in the list and must
// already be there. Second takes over Third's sub-shader and has two; First then takes both and
// has three, with LODs 300, 200 and 100.
TEST_F(ShaderRuntimeGLTest, AFallbackChainIsFlattenedAndDrawsItsLastLinkUnderALowLOD)
{
    SerializedShader parsed;
    dynamic_array<PPtr<Shader>> list(kMemShader);
    Shader* third = Keep(test::MakeTestShader("Test/Third", test::MakeTestRuntime("Test/Third", {SubShaderOf(100, "Vertex", SolidColorProgram(Level(), kThirdColor))})));
    list.push_back(PPtr<Shader>(third));
    ShaderRuntime* secondForm = test::MakeTestRuntime("Test/Second", {SubShaderOf(200, "ForwardBase", SolidColorProgram(Level(), kVertexLitColor))});
    secondForm->SetFallbackName(String("Test/Third"));
    secondForm->ApplyFallback(parsed, list, true);
    Shader* second = Keep(test::MakeTestShader("Test/Second", secondForm));
    list.push_back(PPtr<Shader>(second));
    ShaderRuntime* firstForm = test::MakeTestRuntime("Test/First", {SubShaderOf(300, "ForwardBase", SolidColorProgram(Level(), kForwardColor))});
    firstForm->SetFallbackName(String("Test/Second"));
    firstForm->ApplyFallback(parsed, list, true);
    Shader* first = Keep(test::MakeTestShader("Test/First", firstForm));
    // Fatal, because the cases below rely on all three links being present.
    ASSERT_EQ(firstForm->GetSubShaderCount(), 3);

    const struct
    {
        int32_t lod;
        GLTestColor color;
        // A maximum of 250 skips LOD 300 and stops at 200; 150 skips both and reaches 100, which
        // came through two fallbacks.
        const char* name;
    } cases[] = {{kUnlimitedShaderLOD, kForwardColor, "own"}, {250, kVertexLitColor, "second"}, {150, kThirdColor, "third"}};
    for (const auto& c : cases)
    {
        Shader::SetGlobalMaximumLOD(c.lod);
        DrawActive(*first);
        EXPECT_TRUE(DrewRectangleIn(c.color, c.name)) << c.name;
    }
}

// Magenta is expected twice by different routes: first the error shader stands in for the rejected
// variant during the draw, then the shader's own runtime has become the error shader's.
TEST_F(ShaderRuntimeGLTest, AVariantThatFailsToLinkDrawsTheErrorShaderAndTheRepairSwitchesTheShader)
{
    Shader* broken = Keep(test::MakeTestShader("Test/Broken", test::MakeTestRuntime("Test/Broken", {SubShaderOf(0, "ForwardBase", UnlinkableProgram(Level()))})));
    test::ConsoleCapture console(true);
    DrawActive(*broken);
    EXPECT_TRUE(DrewRectangleIn(kMagenta, "rejected-at-draw"));
    EXPECT_TRUE(broken->HasUsableRuntime()) << "repaired on the main thread later";

    // The draw only queues the failure, so the runtime stays in place until this call swaps it.
    // The checks on either side pin down that order.
    ProcessDeferredShaderFailures();
    EXPECT_EQ(broken->GetRuntime(), m_Environment->shared);
    EXPECT_FALSE(broken->HasUsableRuntime());
    DrawActive(*broken);
    EXPECT_TRUE(DrewRectangleIn(kMagenta, "after-repair"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

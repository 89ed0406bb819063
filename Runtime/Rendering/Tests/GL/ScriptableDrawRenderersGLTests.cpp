// DrawRenderers on the OpenGL device (llvmpipe, 64 x 64), driven as a scriptable pipeline
// drives it: a render loop of the test's own culls the camera with ScriptableCull and runs
// prepare, execute and finish of one draw record. Marker passes (a solid colour each, their
// quads given straight in clip space) show which passes the names, queue ranges, layer mask
// and override material pick; blended quads at three depths, drawn back to front, are checked
// against the blend worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/ColorSpace.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/ScriptablePipeline/CullResultsQueries.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawRenderers.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawShadows.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Runtime/Rendering/ScriptablePipeline/ShadowMatrices.h"
#include "Runtime/Rendering/Tests/GL/CubeTextureGLFixture.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/Rendering/Tests/GL/ScriptableDrawLoop.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// The markers differ from each other and from the background by far more than the 1 or 2 steps the
// image comparisons are given, so a wrong pass cannot be taken for the right one.
const GLTestColor kBackground{0, 0, 0, 255};
const GLTestColor kMarkerA{200, 30, 30, 255};
const GLTestColor kMarkerB{30, 200, 30, 255};
const GLTestColor kUntagged{30, 30, 200, 255};
const GLTestColor kOverride{250, 250, 250, 255};

// Lets a byte colour go in as a material or clear colour and come back as the same byte when
// nothing converts it on the way: 200 / 255 is about 0.784, which an 8-bit target stores as 200
// again.
ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

using test::ScriptableDrawLoop;

// Draws every frame through m_Loop, so a test builds its scene, sets m_Loop.shape and calls
// RenderAndReadBack. The camera looks along +z from z = -5 and is shared by all the tests of this
// fixture.
class ScriptableDrawRenderersGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // looked for here before the device and scene are used.
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        UseRenderLoop(&m_Loop);
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kBackground));
        camera.SetOrthographic(true);
        // Half the view's height is 1, so world x and y from -1 to 1 fill the square target and
        // one unit is 32 pixels. The blend, band and light index tests work out their pixels from
        // this.
        camera.SetOrthographicSize(1.0f);
    }
    void TearDown() override
    {
        // The loop is a member of this fixture, so it is taken off while it still exists and
        // before the scene goes.
        UseRenderLoop(nullptr);
        GLSceneTest::TearDown();
    }

    // With no culling and a depth test that always passes, neither winding nor depth has a say: a
    // pixel shows the last pass drawn over it. That is what lets a single colour tell which passes
    // ran and in what order. A null lightMode leaves the pass untagged.
    test::ScenePassDesc SolidPass(GLTestColor color, const char* lightMode)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitSolidColorProgram(Level(), color);
        pass.lightMode = lightMode;
        pass.culling = 0;
        pass.zTest = 8; // always
        return pass;
    }

    // A quad whose corners are clip-space positions: pixels [x0, x1) x [y0, y1) of the target.
    Mesh& ClipQuad(int x0, int y0, int x1, int y1)
    {
        // Turns a pixel edge into a clip coordinate: 0 gives -1, 4 gives -0.875, 32 gives 0 and 64
        // gives 1. Whole-numbered edges run between pixel centres, so the covered pixels are exact
        // and these quads need no tolerance at their borders.
        auto clip = [&](int pixel) { return pixel / 32.0f - 1.0f; };
        return MakePolygonMesh(
            {{clip(x0), clip(y0), 0.0f}, {clip(x1), clip(y0), 0.0f}, {clip(x1), clip(y1), 0.0f}, {clip(x0), clip(y1), 0.0f}});
    }

    // The hook set here stays for later renders until it is replaced, so a test that loops over
    // cases sets it again for each one.
    ScriptableDrawLoop m_Loop;
};

// Each case renders the same three quads with different filters and names, and reads the result as
// three colours, one for each quad. The background colour stands for a quad that was not drawn.
TEST_F(ScriptableDrawRenderersGLTest, PassNamesQueueRangesLayersAndOverridesPickTheDrawnPasses)
{
    // Pass 0 "MarkerA", pass 1 "MarkerB", pass 2 without a tag.
    Shader& markers =
        MakeShader("Test/Markers", {SolidPass(kMarkerA, "MarkerA"), SolidPass(kMarkerB, "MarkerB"), SolidPass(kUntagged, nullptr)});
    // Has a single pass, which makes index 1 the first one past the end in the override cases
    // below.
    Shader& white = MakeShader("Test/Override", {SolidPass(kOverride, nullptr)});
    Material& overrideMaterial = MakeMaterial(white, ColorRGBA(1, 1, 1, 1));
    struct Quad
    {
        int x0, y0, x1, y1;
        int queue;
        int layer;
    };
    // The queues sit on both sides of the 2500 limit one case uses, and only the last quad is on
    // layer 5. The squares do not touch, so no quad can hide what happened to another.
    const Quad quads[3] = {{4, 4, 20, 20, 2000, 0}, {24, 24, 40, 40, 2450, 0}, {44, 44, 60, 60, 3000, 5}};
    for (const Quad& quad : quads)
    {
        // Each quad needs a material of its own because the queue is given to the material, while
        // the layer is set on the game object.
        MeshRenderer& renderer =
            MakeRenderer("Quad", ClipQuad(quad.x0, quad.y0, quad.x1, quad.y1), MakeMaterial(markers, ColorRGBA(1, 1, 1, 1), quad.queue),
                         Vector3f(0, 0, 0), Quaternionf::identity());
        renderer.GetGameObject().SetLayer(quad.layer);
    }
    const int32_t nameA = ShaderTagToID("MarkerA");
    const int32_t nameB = ShaderTagToID("MarkerB");
    const int32_t unlit = ShaderTagToID("SRPDEFAULTUNLIT");
    struct Case
    {
        const char* name;
        std::vector<int32_t> passNames;
        int queueMin, queueMax;
        uint32_t layers;
        int32_t overrideMaterial;
        int32_t overridePass;
        // In the order of the quads table: queue 2000, queue 2450, then queue 3000 on layer 5.
        GLTestColor expected[3];
    };
    const GLTestColor none = kBackground;
    // Both range ends count, so 2450 to 2450 keeps the middle quad, and a range turned round keeps
    // none. With names B and A both passes draw, A at index 0 and then B at index 1 over it, so B
    // shows although it was named first. A negative override index (-3) still draws the override's
    // one pass, while index 1 draws nothing rather than falling back to the quads' own material.
    const Case cases[] = {
        {"one name, every queue", {nameA}, 0, 5000, ~0u, 0, 0, {kMarkerA, kMarkerA, kMarkerA}},
        {"opaque queues only", {nameB}, 0, 2500, ~0u, 0, 0, {kMarkerB, kMarkerB, none}},
        {"an inclusive single queue", {nameA}, 2450, 2450, ~0u, 0, 0, {none, kMarkerA, none}},
        {"minimum above maximum", {nameA}, 3000, 2000, ~0u, 0, 0, {none, none, none}},
        {"untagged passes answer to SRPDEFAULTUNLIT", {unlit}, 0, 5000, ~0u, 0, 0, {kUntagged, kUntagged, kUntagged}},
        {"no match draws nothing", {ShaderTagToID("Nothing")}, 0, 5000, ~0u, 0, 0, {none, none, none}},
        {"passes draw in index order whatever the name order", {nameB, nameA}, 0, 5000, ~0u, 0, 0, {kMarkerB, kMarkerB, kMarkerB}},
        {"layer 5 masked out", {nameA}, 0, 5000, ~(1u << 5), 0, 0, {kMarkerA, kMarkerA, none}},
        {"an override material", {nameA}, 0, 2500, ~0u, overrideMaterial.GetInstanceID(), -3, {kOverride, kOverride, none}},
        {"an override pass past its count", {nameA}, 0, 5000, ~0u, overrideMaterial.GetInstanceID(), 1, {none, none, none}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lambda holds references to the case, which is enough because the render happens
        // inside the same turn of the loop.
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            // Fills only the slots the case names. The loop builds a new record for every render,
            // so names from an earlier case cannot linger in the others.
            for (size_t i = 0; i < c.passNames.size(); ++i)
                record.settings.shaderPassNames[i] = c.passNames[i];
            record.filter.renderQueueMin = c.queueMin;
            record.filter.renderQueueMax = c.queueMax;
            record.filter.layerMask = c.layers;
            // Zero stands for no override, as the cases that pass it expect the quads' own marker
            // colours.
            record.settings.overrideMaterial = c.overrideMaterial;
            record.settings.overridePassIndex = c.overridePass;
        };
        const GLTestImage image = RenderAndReadBack();
        GLTestImage expected(Width(), Height(), kBackground);
        // Fill takes a corner and a size, so the quads' exclusive far edges are turned into widths
        // and heights: 4 to 20 becomes 16.
        for (int q = 0; q < 3; ++q)
            expected.Fill(quads[q].x0, quads[q].y0, quads[q].x1 - quads[q].x0, quads[q].y1 - quads[q].y0, c.expected[q]);
        EXPECT_TRUE(Matches(image, expected, 1));
    }
}

// A pass the material disables is not drawn, whichever names ask for it; its other named passes
// still are (the later pass in index order covers the earlier).
TEST_F(ScriptableDrawRenderersGLTest, APassTheMaterialDisablesIsLeftOutOfTheNamedPasses)
{
    Shader& markers = MakeShader("Test/Markers", {SolidPass(kMarkerA, "MarkerA"), SolidPass(kMarkerB, "MarkerB")});
    Material& material = MakeMaterial(markers, ColorRGBA(1, 1, 1, 1));
    // The pass is switched off on the material by its tag's id, not by index, and the shader
    // itself is left as it was.
    material.SetShaderPassEnabled(ShaderTagToID("MarkerB"), false);
    MakeRenderer("Quad", ClipQuad(4, 4, 20, 20), material, Vector3f(0, 0, 0), Quaternionf::identity());
    struct Case
    {
        const char* name;
        std::vector<int32_t> passNames;
        GLTestColor expected;
    };
    // In the second case pass B would cover pass A if it were drawn. Seeing A therefore shows two
    // things at once: B was skipped, and skipping it did not take A along.
    const Case cases[] = {
        {"the disabled pass alone", {ShaderTagToID("MarkerB")}, kBackground},
        {"beside an enabled pass", {ShaderTagToID("MarkerA"), ShaderTagToID("MarkerB")}, kMarkerA},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            for (size_t i = 0; i < c.passNames.size(); ++i)
                record.settings.shaderPassNames[i] = c.passNames[i];
        };
        GLTestImage expected(Width(), Height(), kBackground);
        expected.Fill(4, 4, 16, 16, c.expected);
        EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 1));
    }
}

// Checks the sorting through its effect. Blending by source alpha gives another colour when the
// order changes, so wherever quads overlap a wrong order shows up in the pixels.
TEST_F(ScriptableDrawRenderersGLTest, BackToFrontQuadsBlendAsTheCpuSays)
{
    test::ScenePassDesc blended;
    blended.program = test::KitUnlitColorProgram(Level());
    blended.lightMode = "Transparent";
    blended.srcBlend = kShaderBlendSrcAlpha;
    blended.destBlend = kShaderBlendOneMinusSrcAlpha;
    // Without depth writes no quad can reject another, whatever the order. A sorting mistake then
    // appears as a wrong blend and not as a missing quad.
    blended.zWrite = false;
    blended.culling = 0;
    Shader& shader = MakeShader("Test/Blended", {blended});
    // Made nearest first, so that node order is the wrong order to blend in.
    struct Layer
    {
        ColorRGBA color;
        float x;
        float z;
    };
    // Seen from z = -5 the quads are 6, 7 and 8 units away. They span x from -0.6 to 0.2, -0.4 to
    // 0.4 and -0.2 to 0.6, so the picture has areas with one, two and all three of them.
    const Layer layers[3] = {{ColorRGBA(0.9f, 0.1f, 0.1f, 0.5f), -0.2f, 1.0f},
                             {ColorRGBA(0.1f, 0.9f, 0.1f, 0.6f), 0.0f, 2.0f},
                             {ColorRGBA(0.1f, 0.1f, 0.9f, 0.7f), 0.2f, 3.0f}};
    const float half = 0.4f;
    Mesh& quad = MakePolygonMesh({{-half, -half, 0.0f}, {half, -half, 0.0f}, {half, half, 0.0f}, {-half, half, 0.0f}});
    for (const Layer& layer : layers)
        MakeRenderer("Glass", quad, MakeMaterial(shader, layer.color, 3000), Vector3f(layer.x, 0.0f, layer.z), Quaternionf::identity());
    // All three materials share queue 3000, so the queue cannot order the quads and the distance
    // sort has to.
    m_Loop.shape = [](DrawRenderersRecord& record) {
        record.settings.shaderPassNames[0] = ShaderTagToID("Transparent");
        record.settings.sortFlags = kDrawSortBackToFront;
    };
    const GLTestImage image = RenderAndReadBack();

    // The reference: over the black clear, the farthest quad first; a world (x, y) is pixel
    // ((x + 1) * 32, (y + 1) * 32).
    GLTestImage expected(Width(), Height(), kBackground);
    for (int py = 0; py < Height(); ++py)
        for (int px = 0; px < Width(); ++px)
        {
            // Samples at the pixel's centre, as the rasteriser does: pixel 32 is at 32.5 / 32 - 1
            // = 0.015625.
            const float x = (px + 0.5f) / 32.0f - 1.0f;
            const float y = (py + 0.5f) / 32.0f - 1.0f;
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            // The alpha blends with the same factors, over the clear's 1.
            float alpha = 1.0f;
            // The table is nearest first, so counting down from 2 blends the farthest quad first.
            for (int k = 2; k >= 0; --k)
            {
                if (std::fabs(x - layers[k].x) >= half || std::fabs(y) >= half)
                    continue;
                const float a = layers[k].color.a;
                const float source[3] = {layers[k].color.r, layers[k].color.g, layers[k].color.b};
                // In the middle, where all three overlap, red goes 0, 0.07, 0.088, 0.494: first
                // 0.1 * 0.7, then 0.1 * 0.6 + 0.07 * 0.4, then 0.9 * 0.5 + 0.088 * 0.5.
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = source[ch] * a + rgb[ch] * (1.0f - a);
                // The source alpha is multiplied by itself, so the target does not stay opaque:
                // under all three quads it goes 1, 0.79, 0.676, 0.588.
                alpha = a * a + alpha * (1.0f - a);
            }
            expected.Set(
                px, py,
                GLTestColor{test::GLTestUnorm8(rgb[0]), test::GLTestUnorm8(rgb[1]), test::GLTestUnorm8(rgb[2]), test::GLTestUnorm8(alpha)});
        }
    // Pixels on a quad's edge may go either way: compare the interiors only.
    for (int py = 0; py < Height(); ++py)
        for (int px = 0; px < Width(); ++px)
        {
            const float x = (px + 0.5f) / 32.0f - 1.0f;
            const float y = (py + 0.5f) / 32.0f - 1.0f;
            // 0.04 units is 1.28 pixels, which takes in the pixel centres on both sides of a
            // border. The test follows the border's whole row or column, so some pixels beyond the
            // quads are left out as well.
            bool edge = std::fabs(std::fabs(y) - half) < 0.04f;
            for (const Layer& layer : layers)
                edge = edge || std::fabs(std::fabs(x - layer.x) - half) < 0.04f;
            // Copying the rendered pixel into the reference makes it match itself, which takes it
            // out of the comparison.
            if (edge)
                expected.Set(px, py, image.At(px, py));
        }
    // The target rounds to eight bits after each of up to three blends while the reference rounds
    // once at the end, hence a tolerance of 2.
    EXPECT_TRUE(Matches(image, expected, 2));
}

// Overrides made from the states of a pass that sets nothing, with the mask's parts changed.
DrawRenderersStateOverride AdditiveOverride(uint32_t key)
{
    DrawRenderersStateOverride entry;
    entry.key = key;
    // Names the blend state alone; the entry's depth and raster states must then have no effect,
    // which one of the cases checks.
    entry.block.mask = kDrawStateBlend;
    // One and one add the source to what is there, and the target clamps the total. Alpha is added
    // too, so an opaque target stays at 255.
    entry.block.blendState.renderTargets[0].sourceColor = kShaderBlendOne;
    entry.block.blendState.renderTargets[0].destinationColor = kShaderBlendOne;
    entry.block.blendState.renderTargets[0].sourceAlpha = kShaderBlendOne;
    entry.block.blendState.renderTargets[0].destinationAlpha = kShaderBlendOne;
    return entry;
}

DrawRenderersStateOverride HiddenOverride(uint32_t key)
{
    DrawRenderersStateOverride entry;
    entry.key = key;
    entry.block.mask = kDrawStateBlend;
    // The draw still takes place but writes no channel, so whatever lay beneath stays visible.
    entry.block.blendState.renderTargets[0].writeMask = 0;
    return entry;
}

// Takes the function as a plain byte and not as an enum value, so that a test can also pass a code
// outside the valid range.
DrawRenderersStateOverride DepthOverride(uint32_t key, uint8_t function)
{
    DrawRenderersStateOverride entry;
    entry.key = key;
    entry.block.mask = kDrawStateDepth;
    entry.block.depthState.depthFunction = function;
    return entry;
}

// Sets no key, so the entry keeps the one it is constructed with. The culling test counts on that
// entry reaching a shader that was given no RenderType.
DrawRenderersStateOverride CullOverride(GfxCullMode cullMode)
{
    DrawRenderersStateOverride entry;
    entry.block.mask = kDrawStateRaster;
    entry.block.rasterState.cullMode = cullMode;
    return entry;
}

GLTestColor Sum(const GLTestColor& a, const GLTestColor& b)
{
    // Adds as int before narrowing, so the clamp sees the real total: 200 + 200 is held at 255,
    // where byte arithmetic would wrap round to 144.
    auto add = [](int x, int y) { return uint8_t(std::min(255, x + y)); };
    return GLTestColor{add(a.r, b.r), add(a.g, b.g), add(a.b, b.b), add(a.a, b.a)};
}

// Each case is judged by three areas: A alone, the overlap and B alone. The overlap tells hidden,
// replaced and added draws apart, because it shows what B did to the A beneath it.
TEST_F(ScriptableDrawRenderersGLTest, StateOverridesReplaceThePartsTheirMaskNamesByRenderType)
{
    // Quad A (plain shader), then quad B (RenderType "Glass") over part of it, both opaque
    // marker passes tested "always": node order is draw order.
    Shader& plain = MakeShader("Test/Plain", {SolidPass(kMarkerA, "Lit")});
    Shader& glass = MakeShader("Test/Glass", {SolidPass(kMarkerB, "Lit")});
    // The same id is used twice, as the RenderType value of the glass shader and as the key of the
    // overrides meant for it. An override is matched by comparing the two.
    const uint32_t glassType = static_cast<uint32_t>(ShaderTagToID("Glass"));
    glass.GetRuntime()->GetActiveSubShader().SetTag(kShaderTagRenderType, static_cast<ShaderTagID>(glassType));
    // A covers pixels 8 to 40 and B 24 to 56, so they share the square from 24 to 40. A has to be
    // made first, as it is meant to lie beneath.
    MakeRenderer("A", ClipQuad(8, 8, 40, 40), MakeMaterial(plain, ColorRGBA(1, 1, 1, 1)), Vector3f(0, 0, 0), Quaternionf::identity());
    MakeRenderer("B", ClipQuad(24, 24, 56, 56), MakeMaterial(glass, ColorRGBA(1, 1, 1, 1)), Vector3f(0, 0, 0), Quaternionf::identity());

    // 200 is no depth function. The entry should be reported and the pass's own depth test kept.
    DrawRenderersStateOverride depthOutOfRange = DepthOverride(0, 200);
    DrawRenderersStateOverride blendOnly = AdditiveOverride(0);
    blendOnly.block.depthState.depthFunction = kGfxCompareNever; // not in the mask: ignored
    const GLTestColor none = kBackground;
    // Black adds nothing and alpha is already full, so this equals marker A itself. Over it, an
    // additive B gives 230, 230, 60 in the overlap.
    const GLTestColor sumA = Sum(kMarkerA, kBackground);
    const GLTestColor sumB = Sum(kMarkerB, kBackground);
    struct Case
    {
        const char* name;
        std::vector<DrawRenderersStateOverride> overrides;
        // Colours of A alone, the overlap, B alone.
        GLTestColor a, overlap, b;
    };
    // An entry with the object's own key is preferred to a default with key 0, even when the
    // default is listed first. Among entries with the same key the first one counts, so the hidden
    // entry after an additive one changes nothing. When B is hidden, the overlap shows A.
    const Case cases[] = {
        {"no overrides", {}, kMarkerA, kMarkerB, kMarkerB},
        {"the default blends both additively", {AdditiveOverride(0)}, sumA, Sum(sumA, kMarkerB), sumB},
        {"a key applies to its render type only", {HiddenOverride(glassType)}, kMarkerA, kMarkerA, none},
        {"a key wins over the default", {AdditiveOverride(0), HiddenOverride(glassType)}, sumA, sumA, none},
        {"the first of a key wins", {AdditiveOverride(glassType), HiddenOverride(glassType)}, kMarkerA, Sum(kMarkerA, kMarkerB), sumB},
        {"the first default wins", {HiddenOverride(0), AdditiveOverride(0)}, none, none, none},
        {"a depth test that never passes", {DepthOverride(0, kGfxCompareNever)}, none, none, none},
        {"parts outside the mask stay the pass's", {blendOnly}, sumA, Sum(sumA, kMarkerB), sumB},
        {"a code out of range leaves the pass's state", {depthOutOfRange}, kMarkerA, kMarkerB, kMarkerB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
            record.stateOverrides.assign(c.overrides.data(), c.overrides.data() + c.overrides.size());
        };
        // Made anew for each case, so a warning from one case cannot count for the next.
        test::LogCapture log;
        const GLTestImage image = RenderAndReadBack();
        GLTestImage expected(Width(), Height(), kBackground);
        expected.Fill(8, 8, 32, 32, c.a);
        expected.Fill(24, 24, 32, 32, c.b);
        // Must be the last fill: it covers pixels that both of the fills before it have written.
        expected.Fill(24, 24, 16, 16, c.overlap);
        EXPECT_TRUE(Matches(image, expected, 1));
        // The warning is expected for the last case and for no other. The index has to move along
        // if cases are put in before it.
        EXPECT_EQ(log.Contains("a render state override holds values out of range"), &c == &cases[8]);
    }
}

// Which winding counts as front depends on how the device and target flip the image, so the test
// does not say which mode removes the quad. It asks that one of them does and that the other
// leaves the quad whole.
TEST_F(ScriptableDrawRenderersGLTest, ARasterOverrideCullsOneFacingOnly)
{
    Shader& plain = MakeShader("Test/Plain", {SolidPass(kMarkerA, "Lit")});
    MakeRenderer("A", ClipQuad(8, 8, 40, 40), MakeMaterial(plain, ColorRGBA(1, 1, 1, 1)), Vector3f(0, 0, 0), Quaternionf::identity());
    GLTestImage drawn(Width(), Height(), kBackground);
    drawn.Fill(8, 8, 32, 32, kMarkerA);
    bool culled[2] = {};
    const GfxCullMode modes[2] = {kGfxCullFront, kGfxCullBack};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(modes[i]);
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
            record.stateOverrides.push_back(CullOverride(modes[i]));
        };
        const GLTestImage image = RenderAndReadBack();
        // Starts as true and stays so only if every pixel has the background's red and green. One
        // pixel of marker A, with its red of 200, turns it false.
        culled[i] = true;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                culled[i] = culled[i] && image.At(x, y).g == kBackground.g && image.At(x, y).r == kBackground.r;
        // A quad that was not culled must be there in full, so one that lost only a part fails
        // here.
        if (!culled[i])
        {
            EXPECT_TRUE(Matches(image, drawn, 1));
        }
    }
    // The pass itself culls nothing: exactly one of the two overrides removes the quad.
    EXPECT_NE(culled[0], culled[1]);
}

// KitSolidColorProgram's quad coloured by the constant term of the probe harmonics.
std::string AmbientHarmonicsProgram(const test::GLTestLevelInfo& level)
{
    // The background colour is only a filler, since the output statement that holds it is replaced
    // below.
    std::string program = test::KitSolidColorProgram(level, kBackground);
    const std::string output = "out vec4 SV_Target0;\n";
    // If the kit's text no longer held this line, find would return npos and replace would throw,
    // so a change there stops the test instead of leaving the shader unaltered.
    program.replace(program.find(output), output.size(),
                    output + "uniform vec4 morix_SHAr;\nuniform vec4 morix_SHAg;\nuniform vec4 morix_SHAb;\n");
    // Searched for after the first replacement, which has moved the text behind it. The part
    // replaced ends before the semicolon, so that one closes the new statement. Taking only the w
    // terms leaves the normal out, and the quad gets one flat colour.
    const size_t body = program.find("SV_Target0 = vec4(");
    program.replace(body, program.find(";", body) - body, "SV_Target0 = vec4(morix_SHAr.w, morix_SHAg.w, morix_SHAb.w, 1.0)");
    return program;
}

// One material is used for two quads, one of them lightmapped, and each variant draws its own
// colour. The colour of a quad therefore tells which keywords its draw was given.
TEST_F(ScriptableDrawRenderersGLTest, PerObjectProbesAndLightmapsChooseTheVariantsTheyAskFor)
{
    // Fixes the colour space while the test runs, because the expected bytes depend on it.
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const ColorRGBA ambient(0.6f, 0.3f, 0.15f, 1.0f);
    InstallFlatAmbient(ambient);
    // Marker A without keywords, marker B with "LIGHTMAP_ON", the harmonics with "LIGHTPROBE_SH".
    test::ScenePassDesc pass = SolidPass(kMarkerA, "Lit");
    pass.variants = {{{kShaderKeywordLightmapOn}, test::KitSolidColorProgram(Level(), kMarkerB)},
                     {{kShaderKeywordLightprobeSH}, AmbientHarmonicsProgram(Level())}};
    Shader& shader = MakeShader("Test/PerObject", {pass});
    Material& material = MakeMaterial(shader, ColorRGBA(1, 1, 1, 1));
    MakeRenderer("Plain", ClipQuad(4, 4, 28, 28), material, Vector3f(0, 0, 0), Quaternionf::identity());
    MeshRenderer& lightmapped = MakeRenderer("Lightmapped", ClipQuad(36, 36, 60, 60), material, Vector3f(0, 0, 0), Quaternionf::identity());
    // The index alone makes the renderer count as lightmapped. The variant it selects draws a flat
    // marker, so no lightmap texture is set up.
    lightmapped.SetLightmapIndexChecked(0, 0);

    // The flat ambient as the harmonics carry it: linear.
    const GLTestColor harmonics{test::GLTestUnorm8(GammaToLinearSpace(ambient.r)), test::GLTestUnorm8(GammaToLinearSpace(ambient.g)),
                                test::GLTestUnorm8(GammaToLinearSpace(ambient.b)), 255};
    struct Case
    {
        const char* name;
        int32_t perObjectData;
        GLTestColor plain, lightmapped;
    };
    // A keyword needs both the request and a node it suits. With probes alone, the lightmapped
    // quad gets neither keyword and falls back to marker A: it takes no probe, and lightmaps were
    // not asked for. With both flags, each quad gets its own variant in the same draw.
    const Case cases[] = {
        {"nothing asked", 0, kMarkerA, kMarkerA},
        {"lightmaps: the keyword where the node has one", kPerObjectLightmaps, kMarkerA, kMarkerB},
        {"probes: the ambient where the node has no lightmap", kPerObjectLightProbe, harmonics, kMarkerA},
        {"both", kPerObjectLightProbe | kPerObjectLightmaps, harmonics, kMarkerB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
            record.settings.perObjectData = c.perObjectData;
        };
        const GLTestImage image = RenderAndReadBack();
        GLTestImage expected(Width(), Height(), kBackground);
        expected.Fill(4, 4, 24, 24, c.plain);
        expected.Fill(36, 36, 24, 24, c.lightmapped);
        EXPECT_TRUE(Matches(image, expected, 2));
    }
}

// A camera drawn earlier may leave the probe keyword on in the global keywords: a draw that
// asks for no probes still picks the variants without it.
TEST_F(ScriptableDrawRenderersGLTest, AProbeKeywordLeftInTheGlobalStateIsNotUsedWithoutProbesAsked)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    InstallFlatAmbient(ColorRGBA(0.6f, 0.3f, 0.15f, 1.0f));
    test::ScenePassDesc pass = SolidPass(kMarkerA, "Lit");
    pass.variants = {{{kShaderKeywordLightmapOn}, test::KitSolidColorProgram(Level(), kMarkerB)},
                     {{kShaderKeywordLightprobeSH}, AmbientHarmonicsProgram(Level())}};
    Material& material = MakeMaterial(MakeShader("Test/LeftProbeKeyword", {pass}), ColorRGBA(1, 1, 1, 1));
    MakeRenderer("Plain", ClipQuad(4, 4, 28, 28), material, Vector3f(0, 0, 0), Quaternionf::identity());
    MeshRenderer& lightmapped = MakeRenderer("Lightmapped", ClipQuad(36, 36, 60, 60), material, Vector3f(0, 0, 0), Quaternionf::identity());
    lightmapped.SetLightmapIndexChecked(0, 0);
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ASSERT_NE(global, nullptr);
    // Puts the keywords back on every way out of the test, a failed assertion included, so later
    // tests do not inherit the change. The members are initialised in the order they are declared,
    // so the reference must stay ahead of the copy that reads through it.
    struct RestoredKeywords
    {
        ShaderPassContext& global;
        const ShaderKeywordSet saved = global.keywords;
        ~RestoredKeywords() { global.keywords = saved; }
    } restored{*global};
    // Comes after the guard is built, or the saved set would already hold the keyword.
    global->keywords.Enable(kShaderKeywordLightprobeSH);
    struct Case
    {
        const char* name;
        int32_t perObjectData;
        GLTestColor lightmapped;
    };
    // The plain quad must be marker A in both cases. If the global keyword got through, it would
    // show the ambient colour instead.
    for (const Case& c : {Case{"nothing asked", 0, kMarkerA}, Case{"lightmaps", kPerObjectLightmaps, kMarkerB}})
    {
        SCOPED_TRACE(c.name);
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
            record.settings.perObjectData = c.perObjectData;
        };
        GLTestImage expected(Width(), Height(), kBackground);
        expected.Fill(4, 4, 24, 24, kMarkerA);
        expected.Fill(36, 36, 24, 24, c.lightmapped);
        EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
    }
    // The draw has to ignore the keyword without clearing it. This is checked while the guard is
    // still alive, before the old set returns.
    EXPECT_TRUE(global->keywords.IsEnabled(kShaderKeywordLightprobeSH)) << "the global keywords are the caller's";
}

// One material on four quads in a row, lightmapped and not in turn: with probes asked (and
// lightmap keywords not), each node's variant follows its own probe state within one command,
// batching or instancing allowed or not.
TEST_F(ScriptableDrawRenderersGLTest, TheProbeKeywordFollowsEachNodeOfOneMaterial)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const ColorRGBA ambient(0.2f, 0.5f, 0.7f, 1.0f);
    InstallFlatAmbient(ambient);
    test::ScenePassDesc pass = SolidPass(kMarkerA, "Lit");
    // There is no lightmap variant here, so a lightmapped quad has only marker A to fall back on.
    pass.variants = {{{kShaderKeywordLightprobeSH}, AmbientHarmonicsProgram(Level())}};
    Material& material = MakeMaterial(MakeShader("Test/ProbeKeyword", {pass}), ColorRGBA(1, 1, 1, 1));
    for (int i = 0; i < 4; ++i)
    {
        // The quads are 12 pixels wide and start 15 apart, at 4, 19, 34 and 49, which leaves gaps
        // of 3 pixels between them.
        MeshRenderer& quad =
            MakeRenderer("Quad", ClipQuad(4 + 15 * i, 20, 16 + 15 * i, 44), material, Vector3f(0, 0, 0), Quaternionf::identity());
        // Quads 1 and 3 are lightmapped, so neighbours always differ. Merging two of them under
        // one variant would give one the wrong colour.
        if (i % 2 == 1)
            quad.SetLightmapIndexChecked(0, 0);
    }
    const GLTestColor harmonics{test::GLTestUnorm8(GammaToLinearSpace(ambient.r)), test::GLTestUnorm8(GammaToLinearSpace(ambient.g)),
                                test::GLTestUnorm8(GammaToLinearSpace(ambient.b)), 255};
    GLTestImage expected(Width(), Height(), kBackground);
    for (int i = 0; i < 4; ++i)
        expected.Fill(4 + 15 * i, 20, 12, 24, i % 2 == 0 ? harmonics : kMarkerA);
    // The reference image is built once, outside this loop, because the flags may change how the
    // quads are submitted but not what they look like.
    for (const int32_t flags : {0, int32_t(kDrawRendererDynamicBatching), int32_t(kDrawRendererInstancing)})
    {
        SCOPED_TRACE(flags);
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
            record.settings.perObjectData = kPerObjectLightProbe;
            record.settings.flags = flags;
        };
        EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
    }
}

TEST_F(ScriptableDrawRenderersGLTest, EntriesSplitIntoSeveralDrawRangesDrawInTheirOrder)
{
    // A stack of bands, each drawn later covering less from the bottom up: with every range
    // drawn in entry order, row y shows the last band that reaches it.
    constexpr int kBands = 600;
    // Three workers: three ranges of 200 entries, the build on a worker.
    const test::ScopedJobWorkers workers(3);
    // With fewer ranges the picture could come out right without the order between ranges having
    // been tested, so the test stops here if the split changes.
    ASSERT_EQ(ComputeDrawRenderersJobCount(kBands, GetJobWorkerCount()), 3) << "the draws need more than one range";
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    pass.lightMode = "Lit";
    pass.culling = 0;
    pass.zTest = 8; // always
    Shader& shader = MakeShader("Test/Bands", {pass});
    Mesh& quad = MakePolygonMesh({{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}});
    // Integer division makes nine or ten bands share each top: bands 0 to 9 reach 64, band 10
    // reaches 63 and band 599 reaches 1. The value never rises with the band number, which is what
    // leaves the later bands visible.
    auto topRow = [](int band) { return 64 - band * 64 / kBands; }; // exclusive
    // Red and green carry the low and high bits of the band number, so a wrong pixel can be traced
    // to its band. Band 300 is 44, 1, 211.
    auto colorOf = [](int band) { return GLTestColor{uint8_t(band & 255), uint8_t(band >> 8), uint8_t(255 - (band & 127)), 255}; };
    for (int band = 0; band < kBands; ++band)
    {
        const float height = topRow(band) / 32.0f;
        const GLTestColor c = colorOf(band);
        // The unit quad is stretched to the full width and set so that its lower edge stays at y =
        // -1. Band 300 has its top at row 32, so its height is 1 and its centre -0.5. The colour
        // belongs to the material, so every band needs its own.
        MakeRenderer("Band", quad, MakeMaterial(shader, Normalized(c)), Vector3f(0.0f, -1.0f + height * 0.5f, 0.0f),
                     Quaternionf::identity(), Vector3f(2.0f, height, 1.0f));
    }
    // Sets no sort flags: the bands share one depth and one queue, and the expected image takes
    // them in the order they were made.
    m_Loop.shape = [](DrawRenderersRecord& record) { record.settings.shaderPassNames[0] = ShaderTagToID("Lit"); };
    const GLTestImage image = RenderAndReadBack();
    GLTestImage expected(Width(), Height(), kBackground);
    // Repeats the draws on the CPU, each fill covering the lower rows of the ones before.
    for (int band = 0; band < kBands; ++band)
        expected.Fill(0, 0, Width(), topRow(band), colorOf(band));
    // Band tops lie on pixel rows' edges, away from the rows' centres: no row is in doubt.
    EXPECT_TRUE(Matches(image, expected, 1));
}

// Tries a record as constructed and then one whose pointer leads to no live cull. Both must give a
// null job and one message each.
TEST_F(ScriptableDrawRenderersGLTest, ARecordWithoutALiveCullIsRefused)
{
    DrawRenderersRecord record;
    test::LogCapture log;
    EXPECT_EQ(PrepareDrawRenderers(record, nullptr), nullptr);
    // Aligned so that the address is a plausible one for an object; the zeroed bytes were never
    // set up as cull results.
    alignas(16) unsigned char forged[64] = {};
    record.cullResults = reinterpret_cast<CullResults*>(forged);
    EXPECT_EQ(PrepareDrawRenderers(record, nullptr), nullptr) << "a pointer from script memory that is no cull of ours";
    // The exact count also shows that neither call logged anything more.
    EXPECT_EQ(log.Messages().size(), 2u);
    EXPECT_TRUE(log.Contains("A valid CullResults must be assigned to DrawRenderers"));
}
// The per-object light data as a pass reads it, each value k written as k/255: the count of
// the node's lights, then its first three light indices.
std::string LightIndicesProgram(const test::GLTestLevelInfo& level)
{
    std::string program = test::KitColorPlusGlobalProgram(level, "morix_4LightIndices0");
    // Both texts are looked up in the kit's program, and replace throws if one is not found, so
    // the test cannot run with a shader that was only partly changed.
    const std::string declaration = "uniform vec4 morix_4LightIndices0;\n";
    program.replace(program.find(declaration), declaration.size(), declaration + "uniform vec4 morix_LightIndicesOffsetAndCount;\n");
    const std::string body = "SV_Target0 = _Color + morix_4LightIndices0;";
    // Dividing by 255 lets an 8-bit target give the whole numbers back: a count of 2 is read as 2.
    // The colour term adds nothing but keeps the material's property in use in the shader.
    program.replace(program.find(body), body.size(),
                    "SV_Target0 = vec4(morix_LightIndicesOffsetAndCount.y, morix_4LightIndices0.xyz) / 255.0 + _Color * 0.0;");
    return program;
}

// Compares what the shader received with the lists in the cull results, so the test does not
// depend on how the lights happen to be numbered.
TEST_F(ScriptableDrawRenderersGLTest, PerObjectLightIndicesAreTheCullsLists)
{
    test::ScenePassDesc pass;
    pass.program = LightIndicesProgram(Level());
    pass.lightMode = "Lit";
    pass.culling = 0;
    Shader& shader = MakeShader("Test/LightIndices", {pass});
    Material& material = MakeMaterial(shader, ColorRGBA(0, 0, 0, 0));
    const float half = 0.15f;
    // These are placed in the world and not in clip space, so that each quad has bounds of its own
    // for the lights to reach or miss.
    Mesh& quad = MakePolygonMesh({{-half, -half, 0.0f}, {half, -half, 0.0f}, {half, half, 0.0f}, {-half, half, 0.0f}});
    const Vector3f places[4] = {Vector3f(-0.6f, -0.6f, 0.0f), Vector3f(0.6f, -0.6f, 0.0f), Vector3f(-0.6f, 0.6f, 0.0f),
                                Vector3f(0.6f, 0.6f, 0.0f)};
    for (const Vector3f& place : places)
        MakeRenderer("Lit", quad, material, place, Quaternionf::identity());
    // Lights that reach one, two or all of the quads.
    MakePointLight(Vector3f(-0.6f, -0.6f, -0.5f), 0.9f, ColorRGBA(1, 1, 1, 1));
    // Reaches the two lower quads, whose nearest points are about 0.67 away, and misses the upper
    // ones at about 1.25.
    MakePointLight(Vector3f(0.0f, -0.6f, -0.5f), 1.2f, ColorRGBA(1, 1, 1, 1));
    MakePointLight(Vector3f(0.0f, 0.0f, -0.5f), 3.0f, ColorRGBA(1, 1, 1, 1));

    // A copy of what the test needs from the cull, since the results are released before
    // RenderAndReadBack returns.
    struct NodeLights
    {
        Vector3f centre;
        std::vector<int32_t> lights;
    };
    std::vector<NodeLights> nodes;
    m_Loop.shape = [](DrawRenderersRecord& record) {
        record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
        record.settings.perObjectData = kPerObjectLightIndices8;
    };
    m_Loop.inspect = [&](CullResults& results) {
        const CullRenderData& data = *results.renderData;
        // The light lists are looked up by the node's index in the main queue, so the same n must
        // be used for both.
        for (int32_t n = 0; n < data.mainQueue.GetRendererNodeCount(); ++n)
        {
            int32_t count = 0;
            const RendererLightEntry* entries = data.lightLists.GetNodeLights(n, count);
            // The centre is kept because the nodes may come in another order than the quads were
            // made in. It tells which quad the list belongs to.
            NodeLights node{data.mainQueue.GetNode(n).renderData.worldAABB.GetCenter(), {}};
            for (int32_t k = 0; k < count; ++k)
                node.lights.push_back(entries[k].lightIndex);
            nodes.push_back(node);
        }
    };
    const GLTestImage image = RenderAndReadBack();
    // Without this the loop below would pass even if no node had been collected.
    ASSERT_EQ(nodes.size(), 4u);
    size_t most = 0;
    for (const NodeLights& node : nodes)
    {
        SCOPED_TRACE(testing::Message() << "node at " << node.centre.x << ", " << node.centre.y);
        most = std::max(most, node.lights.size());
        // Takes the pixel at the quad's centre, well away from its edges: -0.6 falls in pixel 12
        // and 0.6 in pixel 51.
        const GLTestColor texel = image.At(int((node.centre.x + 1.0f) * 32.0f), int((node.centre.y + 1.0f) * 32.0f));
        EXPECT_EQ(texel.r, node.lights.size());
        // Green, blue and alpha hold the first three indices. Slots past the count must be 0, so
        // an index left over from another node is noticed.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ((&texel.g)[k], k < node.lights.size() ? uint8_t(node.lights[k]) : 0u) << "light " << k;
    }
    EXPECT_GE(most, 2u) << "some quad has several lights";
}

// The node's two reflection probe cubes, each decoded, mixed by the first one's weight (the w of
// its box minimum); the cubes are filled flat, so any direction reads their colour.
std::string ReflectionBlendProgram(const test::GLTestLevelInfo& level)
{
    // Only the fragment stage is special. The mix takes the second cube first, so a weight of 1
    // shows the first probe alone and 0 the second. Reading level 0 explicitly keeps mip selection
    // out of the result.
    std::string text = test::KitVersionLine(level) + test::KitVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\n"
            "uniform samplerCube morix_SpecCube0;\nuniform samplerCube morix_SpecCube1;\n"
            "uniform vec4 morix_SpecCube0_HDR;\nuniform vec4 morix_SpecCube1_HDR;\nuniform vec4 morix_SpecCube0_BoxMin;\n"
            "out vec4 SV_Target0;\n"
            "void main()\n{\n"
            "    vec3 first = textureLod(morix_SpecCube0, vec3(0.0, 0.0, -1.0), 0.0).rgb * morix_SpecCube0_HDR.x;\n"
            "    vec3 second = textureLod(morix_SpecCube1, vec3(0.0, 0.0, -1.0), 0.0).rgb * morix_SpecCube1_HDR.x;\n"
            "    SV_Target0 = vec4(mix(second, first, morix_SpecCube0_BoxMin.w), 1.0);\n"
            "}\n#endif\n";
    return text;
}

class ScriptableDrawProbesGLTest : public test::CubeTextureGLTest
{
protected:
    void SetUp() override
    {
        CubeTextureGLTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        UseRenderLoop(&m_Loop);
    }
    void TearDown() override
    {
        // The loop goes first, then the objects, and then the registry is rebuilt so that it no
        // longer counts probes that are gone. The registry is checked for null because TearDown
        // also runs after a SetUp that failed.
        UseRenderLoop(nullptr);
        DestroyMadeGameObjects();
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->RebuildProbeData();
        CubeTextureGLTest::TearDown();
    }

    // A probe of its own cube (custom mode), its box of the half size about its position.
    void MakeProbe(const char* name, const Vector3f& position, const Vector3f& half, RenderTexture& cube)
    {
        // The component names end with a null pointer, which closes the argument list.
        GameObject& gameObject = Keep(CreateGameObject(name, "Transform", "ReflectionProbe", nullptr));
        gameObject.QueryTransform()->SetPosition(position);
        ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
        // The box is set by its full size, so the half size is doubled.
        probe.SetBoxSize(half * 2.0f);
        // The same for both probes, so neither outranks the other and the overlap decides the
        // weights.
        probe.SetImportance(1);
        probe.SetMode(kReflectionProbeModeCustom);
        probe.SetCustomBakedTexture(cube.GetInstanceID());
    }

    ScriptableDrawLoop m_Loop;
};

// Three cubes of one material under two probes: the left inside A's box only, the right inside
// B's only, the middle overlapping A's box by twice as much as B's, so blended 2 : 1.
TEST_F(ScriptableDrawProbesGLTest, EachNodeTakesTheReflectionProbesOfItsBounds)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none = Quaternionf::identity();
    const GLTestColor colorA{240, 40, 20, 255}, colorB{20, 90, 230, 255};
    RenderTexture& cubeA = MakeRenderTexture(kTexDimCube);
    RenderTexture& cubeB = MakeRenderTexture(kTexDimCube);
    FillCube(cubeA, Normalized(colorA));
    FillCube(cubeB, Normalized(colorB));

    // 16 pixels a unit, x = 0 at pixel 32.
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -10.0f), none, Normalized(kBackground));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(2.0f);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(20.0f);
    const Vector3f probeHalf(2.0f, 5.0f, 5.0f);
    MakeProbe("Probe A", Vector3f(-2.0f, 0.0f, 0.0f), probeHalf, cubeA); // x in [-4, 0]
    MakeProbe("Probe B", Vector3f(2.25f, 0.0f, 0.0f), probeHalf, cubeB); // x in [0.25, 4.25]

    test::ScenePassDesc pass;
    pass.program = ReflectionBlendProgram(Level());
    pass.lightMode = "Lit";
    pass.culling = 0;
    Material& material = MakeMaterial(MakeShader("Test/ScriptReflections", {pass}), ColorRGBA(1, 1, 1, 1));
    Mesh& cube = MakeCubeMesh();
    // Half a unit to each side of the centre. The middle cube then spans x from -0.5 to 0.5, while
    // the outer ones, -1.7 to -0.7 and 0.7 to 1.7, each lie in one probe's box.
    cube.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    const float centres[3] = {-1.2f, 0.0f, 1.2f};
    for (const float x : centres)
        MakeRenderer("Cube", cube, material, Vector3f(x, 0.0f, 0.0f), none).SetReflectionProbeUsage(kReflectionProbeUsageBlendProbes);
    // Has to follow the probes' setup and come before the render, so that the cull finds their
    // final boxes and cubes.
    GetReflectionProbeRegistry()->RebuildProbeData();
    PrepareSceneForCulling();

    // The middle cube's overlaps: 0.5 of its width with A, 0.25 with B.
    const double weightA = 0.5 / (0.5 + 0.25);
    const auto mixed = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(weightA * a + (1.0 - weightA) * b)); };
    const GLTestColor blend{mixed(colorA.r, colorB.r), mixed(colorA.g, colorB.g), mixed(colorA.b, colorB.b), 255};
    m_Loop.shape = [&](DrawRenderersRecord& record) {
        record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
        record.settings.perObjectData = kPerObjectReflectionProbes;
    };
    const GLTestImage image = RenderAndReadBack();
    const GLTestColor expected[3] = {colorA, blend, colorB};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Each cube's face, one pixel in from its edges.
        const int x0 = int(std::lround((centres[i] + 2.0f) * 16.0f)) - 7;
        // Starting from the rendered image limits the comparison to the square filled next;
        // everything else matches itself.
        GLTestImage want = image;
        // A cube is 16 pixels wide. The left one's centre is at 12.8, rounded to 13, so the square
        // covers columns 6 to 19 and rows 25 to 38.
        want.Fill(x0, 25, 14, 14, expected[i]);
        EXPECT_TRUE(Matches(image, want, 2));
    }
}

// Culls with shadow casters, takes the first cascade of the visible directional light and
// draws its casters with DrawShadows through that cascade's matrices.
class ScriptableShadowLoop : public RenderLoopCallback
{
public:
    void Render(Camera& camera, CameraRenderFlags, CullResults&) override
    {
        camera.Clear();
        ScriptableCullingParameters parameters;
        if (!GetCameraCullingParameters(camera, false, parameters))
            return;
        // Assigned and not added, so this replaces whatever flags came with the camera's
        // parameters.
        parameters.cullingFlags = kScriptableCullShadowCasters;
        // The test's boxes are centred about 4.4 and 5.2 units from the camera, inside this
        // distance.
        parameters.shadowDistance = 6.0f;
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        if (results == nullptr)
            return;
        DrawShadowsSettings settings;
        settings.cullResults = results;
        settings.lightIndex = 0;
        AABB casterBox;
        // This and the next result are kept in members, because the test body asserts on them
        // after the cull results are gone.
        hasCasters = GetShadowCasterBounds(*results, 0, casterBox);
        // Also fills the settings' split data, so it has to run before the settings go to
        // PrepareDrawShadows.
        valid = ComputeDirectionalShadowMatricesAndCullingPrimitives(*results, 0, 0, 1, Vector3f(0, 0, 0), 64, 0.0f, view, projection,
                                                                     settings.splitData);
        GfxDevice* device = CurrentGfxDevice();
        if (valid && device != nullptr)
        {
            // The view-projection built-ins follow the view, so the projection goes first.
            device->SetProjectionMatrix(projection);
            device->SetViewMatrix(view);
            JobBatcher batcher;
            batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
            DrawShadowsJob* job = PrepareDrawShadows(&settings, 1, &batcher);
            // The batcher does not flush by itself, so each stage's jobs are sent off before the
            // next stage builds on them: prepare before the nodes start, the casters before the
            // draw.
            batcher.Flush();
            StartDrawShadowsNodes(job);
            ScheduleDrawShadowsCasters(job, &batcher);
            batcher.Flush();
            ExecuteDrawShadows(job, DrawShadowsSplitMask(0));
            // The job was prepared from settings that point at the cull results, so it is released
            // before they are.
            ReleaseDrawShadowsJob(job);
        }
        ReleaseCullResults(results);
    }
    // These outlive the render so that the test can invert them and follow the same rays the draw
    // used.
    Matrix4x4f view;
    Matrix4x4f projection;
    // Stays false if Render returns early, so a failed cull shows up in the test's assertions and
    // not as an empty picture.
    bool valid = false;
    bool hasCasters = false;
};

// Leaves the camera to the test, since the shadow matrices depend on where it stands.
class ScriptableDrawShadowsGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        UseRenderLoop(&m_Loop);
    }
    void TearDown() override
    {
        UseRenderLoop(nullptr);
        GLSceneTest::TearDown();
    }
    ScriptableShadowLoop m_Loop;
};

// Works out the expected picture without the rasteriser: each pixel becomes a ray through the
// cascade's volume and is white if the ray meets a box. Matrices, caster list and draw all have to
// agree for the images to match.
TEST_F(ScriptableDrawShadowsGLTest, ACascadesCastersCoverWhatRaysAlongTheLightHit)
{
    MakeCamera(Vector3f(0.0f, 4.0f, -10.0f), Normalize(Quaternionf(0.2f, 0.0f, 0.0f, 1.0f)), Normalized(kBackground));
    Light& sun = MakeDirectionalLight(Normalize(Quaternionf(0.5f, 0.15f, 0.0f, 1.0f)), ColorRGBA(1, 1, 1, 1));
    sun.SetShadowType(1);
    test::ScenePassDesc caster;
    // An ordinary colour program under the shadow caster tag, so the casters leave white in the
    // colour target, where they can be read back.
    caster.program = test::KitUnlitColorProgram(Level());
    caster.lightMode = "SHADOWCASTER";
    caster.culling = 0;
    Shader& shader = MakeShader("Test/Caster", {caster});
    Material& white = MakeMaterial(shader, ColorRGBA(1, 1, 1, 1));
    Mesh& cube = MakeCubeMesh();
    struct Box
    {
        Vector3f position;
        Vector3f scale;
    };
    const Box boxes[2] = {{Vector3f(-1.0f, 1.5f, -6.5f), Vector3f(1.5f, 1.0f, 1.5f)},
                          {Vector3f(1.0f, 1.5f, -5.5f), Vector3f(0.8f, 2.0f, 1.2f)}};
    std::vector<test::ReferenceBox> references;
    for (const Box& box : boxes)
    {
        MakeRenderer("Caster", cube, white, box.position, Quaternionf::identity(), box.scale);
        // The cube mesh is one unit wide about its origin, so half the scale to each side gives
        // the box. The first one spans x from -1.75 to -0.25 and y from 1 to 2.
        references.push_back({box.position - box.scale * 0.5f, box.position + box.scale * 0.5f});
    }
    const GLTestImage image = RenderAndReadBack();
    ASSERT_TRUE(m_Loop.hasCasters) << "the light has visible casters";
    ASSERT_TRUE(m_Loop.valid) << "the cascade has matrices";

    // Each pixel's ray through the cascade's clip volume, near to far, against the boxes.
    Matrix4x4f clipToWorld;
    // The product maps world to clip space, so its inverse takes the ends of a pixel's ray back
    // into the world.
    ASSERT_TRUE((m_Loop.projection * m_Loop.view).InvertFull(clipToWorld));
    auto hits = [&](float px, float py) {
        const float x = px / 32.0f - 1.0f;
        const float y = py / 32.0f - 1.0f;
        Vector3f nearPoint, farPoint;
        // Depth runs from -1 at the near plane to 1 at the far plane, as OpenGL's clip space has
        // it.
        clipToWorld.PerspectiveMultiplyPoint3(Vector3f(x, y, -1.0f), nearPoint);
        clipToWorld.PerspectiveMultiplyPoint3(Vector3f(x, y, 1.0f), farPoint);
        // The direction is the whole way from near to far, so the limit of 1 keeps hits inside the
        // cascade's volume.
        for (const test::ReferenceBox& box : references)
            if (test::RayHitsBox(nearPoint, farPoint - nearPoint, 1.0f, box))
                return true;
        return false;
    };
    GLTestImage expected(Width(), Height(), kBackground);
    int covered = 0;
    for (int py = 0; py < Height(); ++py)
        for (int px = 0; px < Width(); ++px)
        {
            const bool centre = hits(px + 0.5f, py + 0.5f);
            bool edge = false;
            // Four points close to the pixel's corners are compared with its centre. If one
            // disagrees, a silhouette crosses the pixel and its coverage is too close to call, so
            // the rendered value is accepted.
            for (float dx : {0.05f, 0.95f})
                for (float dy : {0.05f, 0.95f})
                    edge = edge || hits(px + dx, py + dy) != centre;
            if (edge)
                expected.Set(px, py, image.At(px, py));
            else if (centre)
            {
                expected.Set(px, py, GLTestColor{255, 255, 255, 255});
                ++covered;
            }
        }
    // Keeps the test from passing on a picture in which neither the rays nor the draw found a
    // caster.
    EXPECT_GT(covered, 40) << "the casters cover part of the cascade";
    EXPECT_TRUE(Matches(image, expected, 1));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

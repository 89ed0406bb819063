// The quad clear drawn with the sample game's clear shader, found by name in the built-in
// resources (a file of this test's own, written as the game's builder writes it) and applied
// through the shader layer's hooks, on the OpenGL device (llvmpipe, 64 x 64 back buffer) driven
// directly and through the recording client read by a render thread. The OpenGL device's clear
// ignores the viewport, so a clear of part of the target takes the quad and a clear of all of it
// the device's own. Each scene: the target cleared, a near rectangle over all of it (depth
// 0.25, colour A), the clear under test with its viewport, then a farther rectangle over the
// top half (depth 0.5, colour B, drawn where the depth is not nearer). The expected image
// follows colour and depth per pixel by hand; tolerance 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

constexpr GLTestColor kNear{200, 40, 10, 255};
constexpr GLTestColor kFar{20, 60, 220, 255};
constexpr GLTestColor kCleared{51, 153, 102, 255};
constexpr float kNearDepth = 0.25f;
constexpr float kFarDepth = 0.5f;
// The clear shader writes depth on the far plane.
constexpr float kQuadDepth = 1.0f;
// Pixels x 8..39, y 16..47: across the middle, where the far rectangle's lower edge runs.
const RectInt kPartOfTarget(8, 16, 32, 32);
const RectInt kWholeTarget(0, 0, kDeviceTargetSize, kDeviceTargetSize);

struct ClearCase
{
    const char* name;
    uint32_t flags;
    RectInt viewport;
    // The depth asked of the clear (the device's clear writes it, the quad the far plane).
    float depth;
    bool quad;
};

const ClearCase kClearCases[] = {
    {"colour-and-depth-by-quad", kGfxClearColor | kGfxClearDepth, kPartOfTarget, 1.0f, true},
    {"depth-by-quad", kGfxClearDepth, kPartOfTarget, 1.0f, true},
    {"colour-by-quad", kGfxClearColor, kPartOfTarget, 1.0f, true},
    // Over the whole target the device's clear serves, with the depth asked for: nearer than
    // the far rectangle, which then draws nowhere.
    {"whole-target-by-the-device", kGfxClearColor | kGfxClearDepth, kWholeTarget, 0.4f, false},
};

// Colour and depth per pixel through the scene.
GLTestImage ExpectedScene(const ClearCase& c)
{
    GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
    const RectInt& v = c.viewport;
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            GLTestColor color = kNear;
            float depth = kNearDepth;
            if (x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height)
            {
                if (c.flags & kGfxClearColor)
                    color = kCleared;
                if (c.flags & kGfxClearDepth)
                    depth = c.quad ? kQuadDepth : c.depth;
            }
            if (y >= kDeviceTargetSize / 2 && kFarDepth <= depth)
                color = kFar;
            image.Set(x, y, color);
        }
    return image;
}

class ClearShaderGLTest : public test::GLDeviceTest
{
protected:
    ClearShaderGLTest() : GLDeviceTest(true) {}

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        ClearDeviceTarget();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_SavedViewportClear = caps.hasViewportClear;
        m_SavedBuggyClear = caps.hasBuggyClear;
        caps.hasViewportClear = false;
        caps.hasBuggyClear = false;
        m_MadeContext = GetGlobalShaderPassContext() == nullptr;
        if (m_MadeContext)
            CreateGlobalShaderPassContext();
        m_Context.stateFlag = 1;

        // The built-in resources: the clear shader under the path ID the table gives its name.
        CleanupBuiltinShaders();
        CreateObjectStore();
        CreateBuiltinResourceTable();
        InitializeBuiltinResources();
        int64_t pathID = 0;
        for (const BuiltinResourceEntry& entry : GetBuiltinResourceTable()->GetEntries())
            if (std::string(entry.name) == "Internal-Clear.shader")
                pathID = entry.localIdentifier;
        ASSERT_NE(pathID, 0);
        AssetFileWriter writer;
        ShaderAssetWriter shaders(writer);
        ShaderAssetDesc clearShader = MakeClearShaderAsset();
        ASSERT_EQ(shaders.Add(clearShader, pathID), pathID);
        const std::string path = m_Folder.Join("morix default resources");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        GetObjectStore().SetPathRemap(String("library/morix default resources"), String(path.c_str()));
    }

    void TearDown() override
    {
        UnloadShaders();
        if (GetBuiltinResourceTable() != nullptr)
        {
            DestroyBuiltinResourceTable();
            CreateBuiltinResourceTable();
        }
        DestroyObjectStore();
        if (m_MadeContext)
            DestroyGlobalShaderPassContext();
        GraphicsCapabilitiesInstance().hasViewportClear = m_SavedViewportClear;
        GraphicsCapabilitiesInstance().hasBuggyClear = m_SavedBuggyClear;
        GLDeviceTest::TearDown();
    }

    // Lets go of the shaders while the device that made their programs is current.
    void UnloadShaders()
    {
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
        m_Shaders.clear();
        CleanupBuiltinShaders();
        if (GetBuiltinResourceTable() != nullptr)
            GetBuiltinResourceTable()->UnloadAll();
    }

    // Two triangles over the clip-space rectangle at window depth (z + 1) / 2 in the colour, by
    // a pass that tests depth (less or equal) and writes it.
    void DrawRectangle(GfxDevice& device, GLTestColor color, float y0, float y1, float windowDepth)
    {
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Solid", test::KitSolidColorProgram(Level(), color),
                                              {kGfxCompareLessEqual, true, kGfxCullOff});
        m_Shaders.push_back(test::MakeShaderOfPasses("Test/Solid", {pass}));
        pass->Apply(0, nullptr, m_Context, m_Shaders.back(), 0, nullptr, nullptr, nullptr);
        const float z = windowDepth * 2.0f - 1.0f;
        const float corners[6][4] = {{-1, y0, z, 1}, {1, y0, z, 1}, {1, y1, z, 1}, {-1, y0, z, 1}, {1, y1, z, 1}, {-1, y1, z, 1}};
        GfxBufferDesc desc;
        desc.size = sizeof(corners);
        desc.target = int32_t(kBufferTargetVertex);
        desc.usage = kBufferModeStatic;
        desc.stride = sizeof(corners[0]);
        GfxBuffer* vertices = device.CreateBuffer(desc, corners);
        ASSERT_NE(vertices, nullptr);
        GfxBuffer* streams[1] = {vertices};
        const int strides[1] = {int(sizeof(corners[0]))};
        DrawBuffersRange range;
        range.vertexCount = 6;
        VertexDeclarationKey key;
        key.words[0] = 4u << 24; // channel 0: stream 0, offset 0, float, 4 components
        device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, device.GetVertexDeclaration(key), 1);
        device.DeleteBuffer(vertices);
    }

    // The scene through the device (current while it draws), read back through it.
    GLTestImage DrawScene(GfxDevice& device, const ClearCase& c)
    {
        SetCurrentGfxDevice(&device);
        // The back buffer, as a camera drawing into it sets it.
        RenderTargetsDesc backBuffer;
        backBuffer.colors[0] = device.GetBackBufferColorSurface();
        backBuffer.depth = device.GetBackBufferDepthSurface();
        device.SetRenderTargets(backBuffer);
        device.SetViewport(kWholeTarget);
        device.Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        DrawRectangle(device, kNear, -1.0f, 1.0f, kNearDepth);
        device.SetViewport(c.viewport);
        const ColorRGBA cleared(kCleared.r / 255.0f, kCleared.g / 255.0f, kCleared.b / 255.0f, 1.0f);
        ClearActiveTarget(static_cast<GfxClearFlags>(c.flags), cleared, 0, &AsPropertyBlock(GetGlobalShaderPassContext()->properties),
                          c.depth);
        device.SetViewport(kWholeTarget);
        DrawRectangle(device, kFar, 0.0f, 1.0f, kFarDepth);
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
        EXPECT_TRUE(device.CaptureScreenshot(kWholeTarget, image.Bytes().data()));
        return image;
    }

    void ExpectEveryCase(GfxDevice& device, const char* how)
    {
        for (const ClearCase& c : kClearCases)
        {
            const GLTestImage drawn = DrawScene(device, c);
            EXPECT_TRUE(
                test::ImagesMatch(drawn, ExpectedScene(c), 0, std::string("ClearShaderGLTest-") + how + "-" + c.name + "-" + Level().name))
                << c.name << " " << how;
        }
    }

    ShaderPassContext m_Context{kMemShader};
    std::vector<Shader*> m_Shaders;
    test::TempFolder m_Folder;
    bool m_SavedViewportClear = true;
    bool m_SavedBuggyClear = false;
    bool m_MadeContext = false;
};

TEST_F(ClearShaderGLTest, APartOfTheTargetIsClearedByTheQuadInColourAndDepthOnTheDevice)
{
    ExpectEveryCase(*m_Device, "direct");
    ASSERT_NE(GetClearShader(), nullptr) << "the clear shader came from the built-in resources";
}

TEST_F(ClearShaderGLTest, APartOfTheTargetIsClearedByTheQuadInColourAndDepthThroughTheRenderThread)
{
    ExpectEveryCase(StartRenderThreadClient(), "render-thread");
    // The programs the client made go with it.
    UnloadShaders();
    StopRenderThreadClient();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

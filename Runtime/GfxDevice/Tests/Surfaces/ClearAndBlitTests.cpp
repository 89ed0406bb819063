#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A target of 64 x 32 at mip 0, a settable viewport and a wireframe switch that is remembered.
class TargetSpyDevice : public test::ChunkSpyDevice
{
public:
    TargetSpyDevice()
    {
        color.width = 64;
        color.height = 32;
    }
    RectInt GetViewport() override { return viewport; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override { return index == 0 ? &color : nullptr; }
    void SetWireframe(bool on) override
    {
        ChunkSpyDevice::SetWireframe(on);
        wireframe = on;
    }
    bool GetWireframe() override { return wireframe; }
    void Clear(GfxClearFlags flags, const ColorRGBA& value, float depth, uint32_t stencil) override
    {
        ChunkSpyDevice::Clear(flags, value, depth, stencil);
        clears.push_back(int(flags));
    }

    RenderSurfaceBase color;
    RectInt viewport{0, 0, 64, 32};
    bool wireframe = false;
    std::vector<int> clears;
};

// The clear shader as the shader layer would serve it: a pass count, and the passes applied.
struct ClearShaderSpy
{
    static int PassCount() { return passCount; }
    static uint32_t Apply(int pass, const ShaderPropertyBlock* properties)
    {
        applied.push_back(pass);
        sawProperties = properties;
        wireframeWhenApplied = device->GetWireframe();
        return kShaderChannelMaskVertex | kShaderChannelMaskColor;
    }
    static inline int passCount = kClearShaderPassCount;
    static inline std::vector<int> applied;
    static inline const ShaderPropertyBlock* sawProperties = nullptr;
    static inline bool wireframeWhenApplied = false;
    static inline GfxDevice* device = nullptr;
};

const GfxClearShaderHooks kClearHooks = {&ClearShaderSpy::PassCount, &ClearShaderSpy::Apply};

// Reads the matrices the quad clear set up, at the moment its pass is applied.
struct ProjectionProbe
{
    static uint32_t Apply(int, const ShaderPropertyBlock*)
    {
        projection = ClearShaderSpy::device->GetProjectionMatrix();
        view = ClearShaderSpy::device->GetViewMatrix();
        return kShaderChannelMaskVertex;
    }
    static inline Matrix4x4f projection;
    static inline Matrix4x4f view;
};

class ClearAndBlit : public testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_SavedViewportClear = caps.hasViewportClear;
        m_SavedBuggyClear = caps.hasBuggyClear;
        caps.hasViewportClear = false;
        caps.hasBuggyClear = false;
        SetCurrentGfxDevice(&device);
        SetGfxClearShaderHooks(&kClearHooks);
        ClearShaderSpy::passCount = kClearShaderPassCount;
        ClearShaderSpy::applied.clear();
        ClearShaderSpy::device = &device;
        Matrix4x4f view;
        view.SetIdentity();
        view[13] = 5.0f;
        device.SetViewMatrix(view);
        Matrix4x4f world;
        world.SetIdentity();
        world[12] = 3.0f;
        device.SetWorldMatrix(world);
        Matrix4x4f projection;
        projection.SetIdentity();
        projection[0] = 0.5f;
        device.SetProjectionMatrix(projection);
    }
    void TearDown() override
    {
        SetGfxClearShaderHooks(nullptr);
        SetCurrentGfxDevice(nullptr);
        GraphicsCapabilitiesInstance().hasViewportClear = m_SavedViewportClear;
        GraphicsCapabilitiesInstance().hasBuggyClear = m_SavedBuggyClear;
    }

    void ExpectMatricesRestored()
    {
        EXPECT_EQ(device.GetViewMatrix()[13], 5.0f);
        EXPECT_EQ(device.GetWorldMatrix()[12], 3.0f);
        EXPECT_EQ(device.GetProjectionMatrix()[0], 0.5f);
    }

    TargetSpyDevice device;
    const ColorRGBA kColor{0.25f, 0.5f, 0.75f, 1.0f};
    bool m_SavedViewportClear = true;
    bool m_SavedBuggyClear = false;
};

TEST_F(ClearAndBlit, AViewportOverTheWholeTargetUsesTheDeviceClear)
{
    ClearActiveTarget(kGfxClearAll, kColor, 0, nullptr, 1.0f);
    EXPECT_EQ(device.clears, (std::vector<int>{7}));
    EXPECT_TRUE(ClearShaderSpy::applied.empty());

    // At mip 1 the target is 32 x 16: the same viewport no longer covers exactly.
    RenderTargetsDesc mip1;
    mip1.colors[0] = &device.color;
    mip1.mipLevel = 1;
    device.SetRenderTargets(mip1);
    device.viewport = RectInt(0, 0, 32, 16);
    ClearActiveTarget(kGfxClearColor, kColor, 0, nullptr, 1.0f);
    EXPECT_EQ(device.clears, (std::vector<int>{7, 1}));
}

TEST_F(ClearAndBlit, AViewportClearingDeviceClearsPartOfTheTargetItself)
{
    GraphicsCapabilitiesInstance().hasViewportClear = true;
    device.viewport = RectInt(0, 0, 32, 32);
    ClearActiveTarget(kGfxClearColor, kColor, 0, nullptr, 1.0f);
    EXPECT_EQ(device.clears, (std::vector<int>{1}));
    EXPECT_TRUE(ClearShaderSpy::applied.empty());
}

TEST_F(ClearAndBlit, APartialViewportIsClearedWithAFarPlaneQuad)
{
    device.viewport = RectInt(0, 0, 32, 32);
    device.wireframe = true;
    const ShaderPropertyBlock* properties = reinterpret_cast<const ShaderPropertyBlock*>(&device);
    ClearActiveTarget(GfxClearFlags(kGfxClearColor | kGfxClearDepth), kColor, 0, properties, 1.0f);

    EXPECT_TRUE(device.clears.empty());
    EXPECT_EQ(ClearShaderSpy::applied, (std::vector<int>{3}));
    EXPECT_EQ(ClearShaderSpy::sawProperties, properties);
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    const test::RecordedChunkDraw& draw = device.Chunks().draws[0];
    EXPECT_EQ(draw.topology, kPrimitiveQuads);
    EXPECT_EQ(draw.channelMask, uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskColor));
    ASSERT_EQ(draw.vertexCount, 4u);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const ImmediateVertex vertex = draw.VertexAt<ImmediateVertex>(i);
        EXPECT_EQ(vertex.position[0], corners[i][0]);
        EXPECT_EQ(vertex.position[1], corners[i][1]);
        EXPECT_EQ(vertex.position[2], -100.0f);
        EXPECT_EQ(vertex.color[1], 0.5f);
    }
    EXPECT_TRUE(device.wireframe) << "the wireframe setting comes back";
    ExpectMatricesRestored();

    // The quad was drawn in a 0..1 projection whose far plane is at 100.
    const std::vector<std::string> log = device.Log();
    bool sawWireframeOff = false;
    for (const std::string& call : log)
        sawWireframeOff = sawWireframeOff || call == "SetWireframe(false)";
    EXPECT_TRUE(sawWireframeOff);
}

TEST_F(ClearAndBlit, TheQuadClearLoadsAUnitProjectionWithTheFarPlaneAt100)
{
    const GfxClearShaderHooks probe = {&ClearShaderSpy::PassCount, &ProjectionProbe::Apply};
    SetGfxClearShaderHooks(&probe);
    ClearWithQuad(kGfxClearColor, kColor, 0, nullptr, 1.0f);
    // x and y: 0..1 to -1..1; z: -1..100 (near -1, far 100), so z = -100 lands on 1.
    const Matrix4x4f& p = ProjectionProbe::projection;
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    EXPECT_FLOAT_EQ(p[5], 2.0f);
    EXPECT_FLOAT_EQ(p[12], -1.0f);
    EXPECT_FLOAT_EQ(p[13], -1.0f);
    EXPECT_FLOAT_EQ(p[10] * -100.0f + p[14], 1.0f);
    EXPECT_EQ(ProjectionProbe::view[13], 0.0f);
    ExpectMatricesRestored();
}

TEST_F(ClearAndBlit, ABuggyDeviceClearAlwaysTakesTheQuad)
{
    GraphicsCapabilitiesInstance().hasBuggyClear = true;
    GraphicsCapabilitiesInstance().hasViewportClear = true;
    ClearActiveTarget(kGfxClearStencil, kColor, 0, nullptr, 1.0f);
    EXPECT_TRUE(device.clears.empty());
    EXPECT_EQ(ClearShaderSpy::applied, (std::vector<int>{4}));
}

TEST_F(ClearAndBlit, ClearFlagsZeroStillDrawTheQuadWithPassZero)
{
    ClearWithQuad(GfxClearFlags(0), kColor, 0, nullptr, 1.0f);
    EXPECT_EQ(ClearShaderSpy::applied, (std::vector<int>{0}));
    EXPECT_EQ(device.Chunks().draws.size(), 1u);
}

TEST_F(ClearAndBlit, AClearShaderWithoutEightPassesOrNoShaderDrawsNothing)
{
    ClearShaderSpy::passCount = 7;
    ClearWithQuad(kGfxClearColor, kColor, 0, nullptr, 1.0f);
    ClearShaderSpy::passCount = 0;
    ClearWithQuad(kGfxClearColor, kColor, 0, nullptr, 1.0f);
    SetGfxClearShaderHooks(nullptr);
    ClearWithQuad(kGfxClearColor, kColor, 0, nullptr, 1.0f);
    EXPECT_TRUE(ClearShaderSpy::applied.empty());
    EXPECT_TRUE(device.Chunks().chunks.empty());
    ExpectMatricesRestored();
}

struct BlitVertex
{
    float x, y, z, u, v;
};

TEST_F(ClearAndBlit, BlitQuadsCoverTheRectangleAndSwapVWhenFlipped)
{
    const BlitTextureRect rect{0.25f, 0.5f, 0.5f, 0.25f};
    for (bool flip : {false, true})
    {
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(FillBlitQuad(device, flip, rect, chunk));
        DrawBlitQuad(device, kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0, chunk);
    }
    ASSERT_EQ(device.Chunks().draws.size(), 2u);
    EXPECT_EQ(device.Chunks().log[0], "get 20 4 0 2");
    const float bottom = 0.5f, top = 0.75f;
    const BlitVertex unflipped[4] = {
        {0, 0, 0.1f, 0.25f, bottom}, {0, 1, 0.1f, 0.25f, top}, {1, 1, 0.1f, 0.75f, top}, {1, 0, 0.1f, 0.75f, bottom}};
    for (int flip = 0; flip < 2; ++flip)
    {
        const test::RecordedChunkDraw& draw = device.Chunks().draws[size_t(flip)];
        ASSERT_EQ(draw.vertexCount, 4u);
        EXPECT_EQ(draw.layoutChannelMask, uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0));
        for (uint32_t i = 0; i < 4; ++i)
        {
            const BlitVertex v = draw.VertexAt<BlitVertex>(i);
            const BlitVertex& e = unflipped[i];
            EXPECT_EQ(v.x, e.x);
            EXPECT_EQ(v.y, e.y);
            EXPECT_EQ(v.z, e.z);
            EXPECT_EQ(v.u, e.u);
            EXPECT_EQ(v.v, flip ? (e.v == bottom ? top : bottom) : e.v) << "flip " << flip << " corner " << i;
        }
    }
}

TEST_F(ClearAndBlit, RenderTargetsFromSurfacesTakeOverTheirPendingActions)
{
    RenderSurfaceBase first, second, depth;
    first.textureID = 1;
    first.loadAction = 1;
    first.storeAction = 2;
    second.textureID = 2;
    second.storeAction = 3;
    depth.textureID = 3;
    depth.colorSurface = 0;
    depth.loadAction = 2;
    depth.storeAction = 1;
    RenderSurfaceHandle colors[2] = {&first, &second};
    device.ClearCalls();
    SetRenderTargetsFromSurfaces(device, 2, colors, &depth, 1, 3, 0, kRenderTargetsNone);
    std::string bound;
    for (const std::string& call : device.Log())
        if (call.rfind("SetRenderTargetsImpl", 0) == 0)
            bound = call;
    EXPECT_EQ(bound, "SetRenderTargetsImpl({colors 2: tex 1 load 1 store 2, tex 2 load 0 store 3; depth tex 3 load 2 store 1; mip 1 face 3 "
                     "slice 0 flags 0})");
    for (const RenderSurfaceBase* surface : {&first, &second, &depth})
    {
        EXPECT_EQ(surface->loadAction, 0);
        EXPECT_EQ(surface->storeAction, 0);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// The halo list: handles, the geometry of one batch (vertex order, the fade near the camera,
// the colour space), and the draw of every halo in front of the camera as one strip from one
// chunk of a recording dynamic geometry buffer.
#include "Runtime/Rendering/Halos/HaloManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Exercises the halo list at three levels: plain list calls, FillHaloGeometry writing one batch
// into a caller's vertex array, and RenderHalos recorded by a spy device. The geometry tests build
// their input by hand and compare it with the strip table or with worked numbers. The render tests
// go through the HaloRenderTest fixture, which installs the device, vertex layouts, pass context
// and halo shader before a test body runs and takes them away again afterwards. Positions are
// planted in the records directly, so no scene is needed.
TEST(HaloManagerList, HandlesIncreaseAndRemovalKeepsTheOrder)
{
    HaloManager manager;
    EXPECT_EQ(manager.AddHalo(), 1);
    EXPECT_EQ(manager.AddHalo(), 2);
    EXPECT_EQ(manager.AddHalo(), 3);
    // Taking 2 out of the middle leaves 1 and 3 in order, so the next handle is counted from 3 and
    // not from the number of records.
    manager.RemoveHalo(2);
    ASSERT_EQ(manager.GetRecords().size(), 2u);
    EXPECT_EQ(manager.GetRecords()[0].handle, 1);
    EXPECT_EQ(manager.GetRecords()[1].handle, 3);
    EXPECT_EQ(manager.AddHalo(), 4) << "the last record's handle + 1";

    const HaloRecord& fresh = *manager.FindRecord(4);
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1u);
    EXPECT_EQ(fresh.transform, nullptr);

    manager.UpdateHalo(3, nullptr, ColorRGBA32(1, 2, 3, 4), 8u, 2.5f);
    EXPECT_EQ(manager.FindRecord(3)->color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(manager.FindRecord(3)->layerMask, 8u);
    EXPECT_EQ(manager.FindRecord(3)->size, 2.5f);
    // Handle 2 was removed above, so both calls miss and the records 1, 3 and 4 stay.
    manager.UpdateHalo(2, nullptr, ColorRGBA32(9, 9, 9, 9), 2u, 7.0f);
    manager.RemoveHalo(2);
    EXPECT_EQ(manager.GetRecords().size(), 3u) << "a handle not in the list changes nothing";

    // Emptying the list also resets the numbering, so a number handed out earlier can come back. A
    // holder must drop its handle once the record is removed.
    while (!manager.GetRecords().empty())
        manager.RemoveHalo(manager.GetRecords().back().handle);
    EXPECT_EQ(manager.AddHalo(), 1) << "an empty list starts again at 1";
}

TEST(HaloManagerList, AReplacementShaderOrAnEmptyListMeansNoHalos)
{
    HaloManager manager;
    EXPECT_FALSE(manager.HasHalos(nullptr));
    manager.AddHalo();
    EXPECT_TRUE(manager.HasHalos(nullptr));
    // The manager's address merely serves as a non-null pointer. HasHalos has to decide from the
    // pointer being set, because there is no Shader behind it to read.
    EXPECT_FALSE(manager.HasHalos(reinterpret_cast<const Shader*>(&manager)));
}

// Builds a batch of one halo for the view-space path. The stereo flag and the world and camera
// positions keep their defaults, so a stereo test has to fill its own batch.
HaloBatch OneHalo(const Vector3f& view, float size, ColorRGBA32 color, bool linear = false)
{
    HaloBatch batch;
    batch.count = 1;
    batch.linearColorSpace = linear;
    batch.halos[0].viewPosition = view;
    batch.halos[0].size = size;
    batch.halos[0].color = color;
    return batch;
}

// The 21 vertices as the strip walks them: (dx, dy) of the ring point, or the centre.
struct StripVertex
{
    // When set, the vertex is the centre and dx and dy are ignored.
    bool centre;
    // Step from the centre in halo sizes: -1, 0 or 1. The texture coordinate follows from it as
    // 0.5 + 0.5 * step.
    int dx;
    int dy;
};
// Two centres, nine ring points each followed by a centre, and one more centre: 2 + 18 + 1 = 21.
// The ring starts and ends at (-1, 0), which closes the loop, and each pair of neighbouring ring
// points forms a visible triangle with the centre between them. The doubled centres at both ends
// make the triangles that join two halos in one strip degenerate, so nothing is drawn between
// them.
constexpr StripVertex kStrip[kHaloVerticesPerHalo] = {
    {true, 0, 0},   {true, 0, 0}, {false, -1, 0}, {true, 0, 0}, {false, -1, -1}, {true, 0, 0}, {false, 0, -1},
    {true, 0, 0},   {false, 1, -1}, {true, 0, 0}, {false, 1, 0}, {true, 0, 0},  {false, 1, 1}, {true, 0, 0},
    {false, 0, 1},  {true, 0, 0}, {false, -1, 1}, {true, 0, 0}, {false, -1, 0}, {true, 0, 0}, {true, 0, 0},
};

// The halo is five sizes from the camera (10 / 2), beyond the fade, so position, texture
// coordinate and unchanged colour can be checked together for each vertex.
TEST(FillHaloGeometry, WritesTheStripAroundTheViewSpaceCentre)
{
    const Vector3f v(1.0f, -2.0f, -10.0f);
    const float s = 2.0f;
    const HaloBatch batch = OneHalo(v, s, ColorRGBA32(10, 20, 30, 40));
    HaloVertex out[kHaloVerticesPerHalo];
    FillHaloGeometry(batch, out);
    for (uint32_t i = 0; i < kHaloVerticesPerHalo; ++i)
    {
        const StripVertex& e = kStrip[i];
        // The centre is lifted toward the camera by 0.333 of the size, here to z = -9.334, while
        // the ring stays at z = -10. Vertex 4, the corner (-1, -1), lands at (-1, -4, -10).
        const Vector3f expected = e.centre ? Vector3f(1.0f, -2.0f, -10.0f + 0.333f * 2.0f) : Vector3f(1.0f + e.dx * 2.0f, -2.0f + e.dy * 2.0f, -10.0f);
        EXPECT_FLOAT_EQ(out[i].position.x, expected.x) << i;
        EXPECT_FLOAT_EQ(out[i].position.y, expected.y) << i;
        EXPECT_FLOAT_EQ(out[i].position.z, expected.z) << i;
        // Exact comparison works because 0, 0.5 and 1 have exact float values.
        EXPECT_EQ(out[i].texCoord.x, e.centre ? 0.5f : 0.5f + 0.5f * e.dx) << i;
        EXPECT_EQ(out[i].texCoord.y, e.centre ? 0.5f : 0.5f + 0.5f * e.dy) << i;
        EXPECT_EQ(out[i].color, ColorRGBA32(10, 20, 30, 40)) << "two sizes away: the colour stays, vertex " << i;
    }
}

// The scale is k + 1 over 256, applied to alpha as well. At z = -3 this turns (200, 100, 255, 255)
// into (100, 50, 128, 128); at -4, k is 255 and the factor 256 / 256 leaves the bytes alone.
TEST(FillHaloGeometry, FadesBetweenTwoSizesAndOneInFrontOfTheCamera)
{
    struct Case
    {
        float z;
        ColorRGBA32 expected;
    };
    // Size 2: at -3, k = trunc(3 * 255 / 2 - 255 + 0.5) = 128, bytes * 129 >> 8.
    const Case cases[] = {
        {-3.0f, ColorRGBA32(200 * 129 >> 8, 100 * 129 >> 8, 255 * 129 >> 8, 255 * 129 >> 8)},
        {-4.0f, ColorRGBA32(200, 100, 255, 255)},
        {-40.0f, ColorRGBA32(200, 100, 255, 255)},
        // One size in front: k = 0, every byte >> 8.
        {-2.0f, ColorRGBA32(0, 0, 0, 0)},
        // Nearer than taken halos ever are: k clamps to 0 rather than wrapping.
        {-1.0f, ColorRGBA32(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        HaloVertex out[kHaloVerticesPerHalo];
        FillHaloGeometry(OneHalo(Vector3f(0.0f, 0.0f, c.z), 2.0f, ColorRGBA32(200, 100, 255, 255)), out);
        // The first and last vertices stand for the whole strip.
        EXPECT_EQ(out[0].color, c.expected) << "z " << c.z;
        EXPECT_EQ(out[20].color, c.expected) << "z " << c.z;
    }
}

// At a hundred sizes away the fade has no part in the result. The bytes 0 and 255 map to
// themselves, so the grey case is the one that shows the curve, and the 128 in the first case
// shows alpha passing through.
TEST(FillHaloGeometry, LinearSpaceDecodesTheColourButNotAlpha)
{
    struct Case
    {
        ColorRGBA32 in;
        ColorRGBA32 expected;
    };
    // ((128 / 255 + 0.055) / 1.055)^2.4 = 0.2158, stored as 55.
    const Case cases[] = {
        {ColorRGBA32(255, 0, 0, 128), ColorRGBA32(255, 0, 0, 128)},
        {ColorRGBA32(128, 128, 128, 255), ColorRGBA32(55, 55, 55, 255)},
    };
    for (const Case& c : cases)
    {
        HaloVertex out[kHaloVerticesPerHalo];
        FillHaloGeometry(OneHalo(Vector3f(0.0f, 0.0f, -100.0f), 1.0f, c.in, true), out);
        EXPECT_EQ(out[3].color, c.expected);
    }
}

// With stereo set, the corners come from the world and camera positions instead of the view
// position. The vertex order is the same, so index 0 is a centre and index 4 the corner (-1, -1).
TEST(FillHaloGeometry, StereoTurnsTheQuadTowardTheCameraInWorldSpace)
{
    HaloBatch batch;
    batch.count = 1;
    batch.stereo = true;
    batch.cameraPosition = Vector3f(0.0f, 0.0f, 10.0f);
    batch.halos[0].worldPosition = Vector3f(0.0f, 0.0f, 0.0f);
    batch.halos[0].size = 1.0f;
    HaloVertex out[kHaloVerticesPerHalo];
    FillHaloGeometry(batch, out);
    // Looking along +z with up +y: right is +x, the centre sits 0.333 toward the far side.
    EXPECT_NEAR(out[0].position.z, -0.333f, 1e-6f);
    EXPECT_NEAR(out[4].position.x, -1.0f, 1e-6f) << "P(-1, -1)";
    EXPECT_NEAR(out[4].position.y, -1.0f, 1e-6f);
    EXPECT_NEAR(out[4].position.z, 0.0f, 1e-6f);

    // Straight above: the up axis fails and the second try with (1, 0, 0) gives a basis.
    batch.cameraPosition = Vector3f(0.0f, 5.0f, 0.0f);
    FillHaloGeometry(batch, out);
    EXPECT_NEAR(out[0].position.y, -0.333f, 1e-6f) << "the centre behind the halo, away from the camera";
    // A basis built from two parallel axes would divide by a zero length and spread NaN, so all
    // vertices are checked for finite values.
    for (const HaloVertex& vertex : out)
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y) && std::isfinite(vertex.position.z));
}

class HaloRenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        CreatePredefinedVertexLayouts();
        // Remembers whether the context was there before, so that TearDown destroys it only if
        // this fixture made it.
        m_MadeGlobalState = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();
        SubShader* subShader = test::MakeTestSubShader(0, {});
        subShader->AddPass(test::MakeTestPass(test::TestPassDesc()));
        shader = test::MakeTestShader("Halo", test::MakeTestRuntime("Halo", {subShader}));
        // The halo shader is found by instance ID through the graphics settings, so the test puts
        // its own shader there and keeps the old ID to restore.
        BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo);
        m_SavedShader = setting.m_Shader;
        setting.m_Shader = shader->GetInstanceID();
    }
    void TearDown() override
    {
        // The manager goes first, while the shader, layouts and device it worked with still exist.
        manager.reset();
        // The setting is restored before the shader is deleted, so it does not keep the ID of a
        // dead object.
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = m_SavedShader;
        Object::Delete(shader);
        if (m_MadeGlobalState)
            DestroyGlobalShaderPassContext();
        ResetPredefinedVertexLayouts();
        // The device is a member of the fixture and dies with it, so the global pointers must be
        // cleared here.
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // Adds a white halo at a fixed world position. The cast is needed because the list hands out
    // its records as const.
    void AddAt(const Vector3f& position, float size, uint32_t layerMask = 1u)
    {
        const int32_t handle = manager->AddHalo();
        manager->UpdateHalo(handle, nullptr, ColorRGBA32(255, 255, 255, 255), layerMask, size);
        // Without a transform the position stays what the list last read.
        for (const HaloRecord& record : manager->GetRecords())
            if (record.handle == handle)
                const_cast<HaloRecord&>(record).worldPosition = position;
    }
    // The identity matrix makes world and view space the same, so a halo is in front of the camera
    // when its z is negative.
    void Render() { manager->RenderHalos(nullptr, HaloCameraView(), *GetGlobalShaderPassContext(), Matrix4x4f::Identity()); }
    const std::vector<test::RecordedChunkDraw>& Draws() { return device.Chunks().draws; }

    test::ChunkSpyDevice device;
    // Held by pointer so that a test can swap in a fresh manager.
    std::unique_ptr<HaloManager> manager = std::make_unique<HaloManager>();
    Shader* shader = nullptr;
    InstanceID m_SavedShader = 0;
    bool m_MadeGlobalState = false;
};

// A batch holds 64 halos, so the 65th is the smallest case that needs a second one.
TEST_F(HaloRenderTest, SixtyFiveHalosFillTwoBatchesDrawnAsOneStrip)
{
    for (int i = 0; i < 65; ++i)
        AddAt(Vector3f(float(i), 0.0f, -10.0f), 1.0f);
    Render();
    ASSERT_EQ(Draws().size(), 1u);
    const test::RecordedChunkDraw& draw = Draws()[0];
    EXPECT_EQ(draw.topology, kPrimitiveTriangleStrip);
    // Three position floats, four colour bytes and two texture floats: 12 + 4 + 8.
    EXPECT_EQ(draw.vertexStride, 24u);
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].vertexCount, 65u * 21u);
    EXPECT_EQ(draw.ranges[0].indexCount, 0u) << "no index buffer";
    EXPECT_EQ(device.Chunks().chunks[0].maxVertices, 1365u) << "one chunk for both batches";
    // The 65th halo lands in the second batch's slice, right after the first 64 × 21.
    const HaloVertex last = draw.VertexAt<HaloVertex>(64 * 21);
    EXPECT_FLOAT_EQ(last.position.x, 64.0f);
    // The last halo of the first batch and the first of the second sit 21 vertices apart, so the
    // batches neither overlap nor leave a gap.
    EXPECT_FLOAT_EQ(draw.VertexAt<HaloVertex>(63 * 21).position.x, 63.0f);
}

// The NaN size fails the distance comparison, as any comparison with NaN does. The halo at exactly
// one size is taken although its colour has faded to zero there.
TEST_F(HaloRenderTest, OnlyHalosASizeInFrontOnAShownLayerAreTaken)
{
    AddAt(Vector3f(0.0f, 0.0f, -1.5f), 2.0f);     // nearer than one size
    AddAt(Vector3f(1.0f, 0.0f, -2.0f), 2.0f);     // exactly one size: taken
    AddAt(Vector3f(2.0f, 0.0f, 5.0f), 1.0f);      // behind
    AddAt(Vector3f(3.0f, 0.0f, -9.0f), NAN);      // a NaN size is never taken
    Render();
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_EQ(Draws()[0].ranges.size(), 1u);
    EXPECT_EQ(Draws()[0].ranges[0].vertexCount, 21u);
    // Vertex 2 is the ring point (-1, 0), so x = 1 - 2 = -1 identifies the second halo.
    EXPECT_FLOAT_EQ(Draws()[0].VertexAt<HaloVertex>(2).position.x, 1.0f - 2.0f);
}

TEST_F(HaloRenderTest, TheCamerasCullingMaskMustShareABitWithTheLayer)
{
    AddAt(Vector3f(0.0f, 0.0f, -10.0f), 1.0f, 1u << 0);
    AddAt(Vector3f(7.0f, 0.0f, -10.0f), 1.0f, 1u << 2);
    HaloCameraView camera;
    // The mask is 4: 1 & 4 is zero and drops the first halo, 4 & 4 keeps the second.
    camera.cullingMask = 1u << 2;
    manager->RenderHalos(nullptr, camera, *GetGlobalShaderPassContext(), Matrix4x4f::Identity());
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].ranges[0].vertexCount, 21u);
    EXPECT_FLOAT_EQ(Draws()[0].VertexAt<HaloVertex>(0).position.x, 7.0f) << "only the halo on layer 2";
}

TEST_F(HaloRenderTest, NoHaloInFrontOrNoShaderDrawsNothing)
{
    AddAt(Vector3f(0.0f, 0.0f, 3.0f), 1.0f);
    Render();
    EXPECT_TRUE(Draws().empty());
    AddAt(Vector3f(0.0f, 0.0f, -3.0f), 1.0f);
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = 0;
    // A fresh manager cannot have kept anything from the shader that was set before. Its list is
    // empty, so the halo in front is added again.
    manager = std::make_unique<HaloManager>();
    AddAt(Vector3f(0.0f, 0.0f, -3.0f), 1.0f);
    Render();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(HaloRenderTest, TheViewMatrixIsIdentityWhileDrawingAndPutBackAfter)
{
    const Matrix4x4f view = Matrix4x4f().SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    // Gives the device a matrix that is not identity, so that a missing restore would show up as 0
    // instead of 3 below.
    device.SetViewMatrix(view);
    AddAt(Vector3f(0.0f, 0.0f, -10.0f), 1.0f);
    manager->RenderHalos(nullptr, HaloCameraView(), *GetGlobalShaderPassContext(), view);
    ASSERT_EQ(Draws().size(), 1u);
    // World z -10 moved by 3 gives -7. A ring vertex is read because the centre is lifted off that
    // plane.
    EXPECT_FLOAT_EQ(Draws()[0].VertexAt<HaloVertex>(2).position.z, -7.0f) << "vertices in the view space of the matrix handed in";
    EXPECT_EQ(device.GetViewMatrix().Get(2, 3), 3.0f) << "the view matrix is put back";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

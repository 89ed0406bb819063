// Light shapes: which shape each light is drawn as, the volume meshes' model matrices against
// hand-made ones, the quad's corners against a camera's frustum computed here, and a light
// whose volume mesh is missing left undrawn with one error.
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the drawing of light shapes in three stages: the choice of a shape, the matrix that fits
// a volume mesh to a light, and the draw call itself. The first two are plain functions compared
// with tables. For the draw, a fixture installs a device that records immediate-mode calls in
// place of drawing, so a quad can be read back corner by corner. The same record shows that a
// light without its mesh issues no immediate drawing at all.
TEST(LightShapes, ChoosesTheShapeByTypeQuadFlagAndHeight)
{
    struct Case
    {
        LightType type;
        bool quad;
        float height;
        LightShape shape;
    };
    // The quad flag overrides the volume shape for spot and point lights, while directional and
    // area lights are quads without it. For point lights the height decides, and the limit is
    // inclusive: 0.25 still takes the icosahedron and 0.2500001 the icosphere.
    const Case cases[] = {
        {LightType::Directional, false, 0.1f, LightShape::Quad},   {LightType::Directional, false, 1.0f, LightShape::Quad},
        {LightType::Area, false, 0.5f, LightShape::Quad},          {LightType::Spot, false, 0.9f, LightShape::Pyramid},
        {LightType::Spot, true, 0.1f, LightShape::Quad},           {LightType::Point, true, 0.1f, LightShape::Quad},
        {LightType::Point, false, 0.25f, LightShape::Icosahedron}, {LightType::Point, false, 0.2500001f, LightShape::Icosphere},
        {LightType::Point, false, 0.0f, LightShape::Icosahedron},  {LightType::Point, false, 1.0f, LightShape::Icosphere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLightShape(c.type, c.quad, c.height), c.shape)
            << "type " << static_cast<int>(c.type) << " quad " << c.quad << " height " << c.height;
}

TEST(LightShapes, VolumeModelMatricesScaleTheMeshesToTheLight)
{
    // A spot light turned about y by 90 degrees at (1, 2, 3): its x axis is world -z, its z
    // axis world +x.
    Matrix4x4f lightToWorld = Matrix4x4f::Identity();
    lightToWorld.SetPositionAndBasis(Vector3f(1, 2, 3), Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    const float range = 6.0f;
    const float cotangent = 2.0f;
    // The separate position (9, 9, 9) must not show up in the result: a pyramid takes its place
    // and its axes from lightToWorld.
    const Matrix4x4f spot = LightShapeModelMatrix(LightShape::Pyramid, lightToWorld, Vector3f(9, 9, 9), range, cotangent);
    // The z axis is scaled by the range, 6, and the x and y axes by range / cotangent, 6 / 2 = 3.
    // World +x times 6 fills the third column, and world -z times 3 puts the -3 in the first.
    const float expectedSpot[4][4] = {{0, 0, 6, 1}, {0, 3, 0, 2}, {-3, 0, 0, 3}, {0, 0, 0, 1}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(spot.Get(row, column), expectedSpot[row][column], 1e-6f) << "spot " << row << "," << column;
    // The pyramid's base corner (1, 1, 1) lands r along the axis, r / c off it.
    const Vector3f corner = spot.MultiplyPoint3(Vector3f(1, 1, 1));
    // With the translation added, the corner is (6 + 1, 3 + 2, -3 + 3).
    EXPECT_NEAR(corner.x, 7.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 5.0f, 1e-5f);
    EXPECT_NEAR(corner.z, 0.0f, 1e-5f);

    for (LightShape sphere : {LightShape::Icosphere, LightShape::Icosahedron})
    {
        // Spheres work the other way round: the position argument is used, and the rotation and
        // position in lightToWorld are dropped. The cotangent has no effect either, so the scale
        // is the range, 6, on each axis.
        const Matrix4x4f point = LightShapeModelMatrix(sphere, lightToWorld, Vector3f(-4, 5, 0.5f), range, cotangent);
        const float expectedPoint[4][4] = {{6, 0, 0, -4}, {0, 6, 0, 5}, {0, 0, 6, 0.5f}, {0, 0, 0, 1}};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(point.Get(row, column), expectedPoint[row][column]) << "point " << row << "," << column;
    }
}

// Keeps the arguments of the immediate-mode calls for the assertions. Begins, normals and vertices
// pile up over the device's life, while channels holds just the mask of the latest ImmediateBegin.
// Normals and vertices are separate lists, so they pair up by index only if each vertex gets one
// normal.
class QuadRecordingDevice : public NullGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask) override
    {
        begins.push_back(type);
        channels = channelMask;
    }
    void ImmediateNormal(float x, float y, float z) override { normals.emplace_back(x, y, z); }
    void ImmediateVertex(float x, float y, float z) override { vertices.emplace_back(x, y, z); }
    void ImmediateEnd() override { ++ends; }

    std::vector<GfxPrimitiveType> begins;
    std::vector<Vector3f> normals;
    std::vector<Vector3f> vertices;
    uint32_t channels = 0;
    int ends = 0;
};

class LightShapesDrawTest : public testing::Test
{
protected:
    void SetUp() override { SetMainGfxDevice(&device); }
    // The device is a member of the fixture and dies with it, so the global pointer has to be
    // cleared first.
    void TearDown() override { SetMainGfxDevice(nullptr); }

    // At the origin looking along +z, 90 degrees of view on a square target, near plane 0.5:
    // the viewport point (u, v) at distance d is ((2u - 1) d, (2v - 1) d, d).
    static CameraView SquareView()
    {
        CameraView view;
        Matrix4x4f worldToCamera;
        // The camera looks along its own -z while this view looks along world +z, hence the
        // flipped z. Without it, points in front of the camera would count as behind it.
        worldToCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        view.projection.SetPerspective(90.0f, 1.0f, 0.5f, 100.0f);
        view.worldToClip = view.projection * worldToCamera;
        // The near and far distances repeat the arguments of SetPerspective and have to change
        // with them: the expected quad depth below is computed from 0.5.
        view.nearClip = 0.5f;
        view.farClip = 100.0f;
        return view;
    }

    QuadRecordingDevice device;
};

TEST_F(LightShapesDrawTest, DirectionalLightDrawsOneQuadOverItsRectangleJustPastTheNearPlane)
{
    const CameraView view = SquareView();
    VisibleLight light;
    light.lightType = static_cast<int32_t>(LightType::Directional);
    // The rectangle is x, y, width, height, so it reaches from (0.25, 0.5) to (0.75, 0.75). The
    // second rectangle covers the whole target; a draw that used it would give other corners, or a
    // second quad.
    light.screenRects[0] = Vector4f(0.25f, 0.5f, 0.5f, 0.25f);
    light.screenRects[1] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_TRUE(DrawLightShape(device, view, light, Vector3f(0, 0, 0), Matrix4x4f::Identity(), false, 0x5u));
    ASSERT_EQ(device.begins.size(), 1u);
    EXPECT_EQ(device.begins[0], kPrimitiveQuads);
    EXPECT_EQ(device.channels, 0x5u);
    EXPECT_EQ(device.ends, 1);
    const float corners[4][2] = {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.5f}};
    // The quad sits slightly beyond the near plane, at 0.5005, so that it is not clipped away by
    // it.
    const float d = 1.001f * 0.5f;
    ASSERT_EQ(device.vertices.size(), 4u);
    ASSERT_EQ(device.normals.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        // The vertex carries the viewport position and the normal carries the matching point in
        // front of the camera. Corner 0 at (0.25, 0.5) has the normal (-0.5 * 0.5005, 0, 0.5005) =
        // (-0.25025, 0, 0.5005).
        EXPECT_EQ(device.vertices[i], Vector3f(corners[i][0], corners[i][1], 0.0f)) << "corner " << i;
        EXPECT_NEAR(device.normals[i].x, (2.0f * corners[i][0] - 1.0f) * d, 1e-4f) << "corner " << i;
        EXPECT_NEAR(device.normals[i].y, (2.0f * corners[i][1] - 1.0f) * d, 1e-4f) << "corner " << i;
        EXPECT_NEAR(device.normals[i].z, d, 1e-4f) << "corner " << i;
    }
}

TEST_F(LightShapesDrawTest, ALightWhoseVolumeMeshIsMissingIsSkippedWithOneError)
{
    const CameraView view = SquareView();
    // No built-in resource file holds the meshes here.
    LightVolumeMeshes& meshes = GetLightVolumeMeshes();
    // The meshes live in shared state, so they are zeroed here to make the outcome independent of
    // what ran before.
    meshes.icosahedron = meshes.icosphere = meshes.pyramid = 0;
    // Built by hand in allocator memory with placement new, so it must be given back through
    // Release at the end and not with delete.
    LightRenderData* data = new (MORIX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(LightRenderData), 16)) LightRenderData(kMemTempAlloc);
    data->type = LightType::Point;
    VisibleLight light;
    light.lightData = data;
    // A height of 0.1 is under the 0.25 limit, which is why the message names the icosahedron.
    light.screenRects[0] = Vector4f(0.4f, 0.4f, 0.1f, 0.1f);
    test::LogCapture log;
    EXPECT_FALSE(DrawLightShape(device, view, light, Vector3f(0, 0, 5), Matrix4x4f::Identity(), false, 1u));
    // The repeated call fails in the same way but must not log again: the expected list below
    // holds one message for two draws.
    EXPECT_FALSE(DrawLightShape(device, view, light, Vector3f(0, 0, 5), Matrix4x4f::Identity(), false, 1u));
    const std::vector<std::string> expected = {"The light volume mesh icosahedron.fbx is missing: lights drawn with it are skipped."};
    EXPECT_EQ(log.Messages(), expected);
    EXPECT_TRUE(device.begins.empty());
    data->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// The device-side projection helpers: the unit and pixel orthographic loads, the viewport from a
// float rectangle, the world-space clip planes written into the built-in vectors, and the
// matrix backups restoring projection, view, then world (the view resets the world).
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A spy device with OpenGL conventions and no reversed depth, so the device projection is the
// projection as set.
class ProjectionHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = true;
        GraphicsCapabilitiesInstance().usesReverseZ = false;
        device.SetExpectOwnerThread(false);
    }
    void TearDown() override { GraphicsCapabilitiesInstance() = m_SavedCaps; }

    Vector4f ClipPlane(int index) const
    {
        return device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(kCameraWorldClipPlanesFirstVector + index));
    }
    void ExpectClipPlanes(const std::vector<Vector4f>& expected) const
    {
        for (int i = 0; i < 6; ++i)
        {
            const Vector4f plane = ClipPlane(i);
            EXPECT_NEAR(plane.x, expected[i].x, 1e-5f) << "plane " << i;
            EXPECT_NEAR(plane.y, expected[i].y, 1e-5f) << "plane " << i;
            EXPECT_NEAR(plane.z, expected[i].z, 1e-5f) << "plane " << i;
            EXPECT_NEAR(plane.w, expected[i].w, 1e-4f) << "plane " << i;
        }
    }

    test::SpyGfxDevice device;

private:
    GraphicsCapabilities m_SavedCaps;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

void ExpectMatrixEq(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " element " << i;
}

TEST_F(ProjectionHelpersTest, UnitOrthoGivesTheUnitBoxAsClipPlanes)
{
    device.SetViewMatrix(Translation(3, 4, 5));
    LoadUnitOrthoProjection(device);
    ExpectMatrixEq(device.GetViewMatrix(), Matrix4x4f::identity, "view");
    UpdateCameraWorldClipPlanes(device);
    // x in [0, 1], y in [0, 1]; view-space z from +1 (near -1) down to -100 (far 100).
    ExpectClipPlanes({{1, 0, 0, 0}, {-1, 0, 0, 1}, {0, 1, 0, 0}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 100}});
}

TEST_F(ProjectionHelpersTest, PixelOrthoKeepsTheViewUnlessAsked)
{
    const Matrix4x4f view = Translation(1, 2, 3);
    device.SetViewMatrix(view);
    LoadPixelOrthoProjection(Rectf(10, 20, 200, 100), device, false);
    ExpectMatrixEq(device.GetViewMatrix(), view, "kept view");
    Matrix4x4f expected;
    expected.SetOrtho(10, 210, 20, 120, -1, 100);
    ExpectMatrixEq(device.GetProjectionMatrix(), expected, "pixel projection");
    LoadPixelOrthoProjection(Rectf(10, 20, 200, 100), device, true);
    ExpectMatrixEq(device.GetViewMatrix(), Matrix4x4f::identity, "reset view");
}

TEST_F(ProjectionHelpersTest, ViewportFromRectRoundsNearEdgesAndTruncatesFarEdges)
{
    device.ClearCalls();
    SetViewportFromRect(device, Rectf(0.4f, 0.6f, 10.5f, 20.2f));
    // x0 = floor(0.9) = 0, y0 = floor(1.1) = 1, x1 = trunc(11.4) = 11, y1 = trunc(21.3) = 21.
    EXPECT_EQ(device.Log(), (std::vector<std::string>{"SetViewport((0,1,11,20))"}));
}

TEST_F(ProjectionHelpersTest, MatrixBackupRestoresProjectionViewThenWorldAndTheClipPlanes)
{
    Matrix4x4f projection;
    projection.SetOrtho(-2, 2, -1, 1, 0.5f, 10);
    const Matrix4x4f view = Translation(0, 0, -5);
    const Matrix4x4f world = Translation(7, 8, 9);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);

    GfxDeviceMatrixBackup backup;
    backup.Save(device);
    LoadUnitOrthoProjection(device);
    device.SetWorldMatrix(Translation(-1, -1, -1));
    device.ClearCalls();
    backup.Restore();

    EXPECT_EQ(device.Names(), (std::vector<std::string>{"SetProjectionMatrix", "CalculateDeviceProjectionMatrix", "SetViewMatrix",
                                                        "SetWorldMatrix", "GetProjectionMatrix", "GetViewMatrix"}));
    ExpectMatrixEq(device.GetProjectionMatrix(), projection, "projection");
    ExpectMatrixEq(device.GetViewMatrix(), view, "view");
    ExpectMatrixEq(device.GetWorldMatrix(), world, "world");
    // World x in [-2, 2], y in [-1, 1]; view z = world z - 5 lies in [-10, -0.5], so world z
    // lies in [-5, 4.5].
    ExpectClipPlanes({{1, 0, 0, 2}, {-1, 0, 0, 2}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 4.5f}, {0, 0, 1, 5}});
}

// A device with depth 1 .. 0 and texture rows from the top, drawing into a flipped target: the
// world clip planes are the camera's, as on OpenGL (the device form would put the near plane
// three times the far distance away and swap bottom with top).
TEST_F(ProjectionHelpersTest, ClipPlanesIgnoreTheDevicesDepthRangeAndFlip)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.usesOpenGLTextureCoords = false;
    caps.usesReverseZ = true;
    device.SetInvertProjectionMatrix(true);
    Matrix4x4f projection;
    projection.SetOrtho(-2, 2, -1, 1, 0.5f, 10);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Translation(0, 0, -5));
    UpdateCameraWorldClipPlanes(device);
    ExpectClipPlanes({{1, 0, 0, 2}, {-1, 0, 0, 2}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 4.5f}, {0, 0, 1, 5}});
}

TEST_F(ProjectionHelpersTest, ViewProjBackupLeavesTheWorldAsTheViewResetIt)
{
    Matrix4x4f projection;
    projection.SetPerspective(60, 1.5f, 0.3f, 1000);
    const Matrix4x4f view = Translation(1, 0, 0);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Translation(4, 4, 4));

    GfxDeviceViewProjBackup backup;
    backup.Save(device);
    LoadUnitOrthoProjection(device);
    device.SetWorldMatrix(Translation(2, 2, 2));
    backup.Restore();

    ExpectMatrixEq(device.GetProjectionMatrix(), projection, "projection");
    ExpectMatrixEq(device.GetViewMatrix(), view, "view");
    ExpectMatrixEq(device.GetWorldMatrix(), Matrix4x4f::identity, "world");
    // The near plane of the restored camera: view-space z = -0.3, i.e. world normal (0, 0, -1).
    const Vector4f nearPlane = ClipPlane(4);
    EXPECT_NEAR(nearPlane.z, -1.0f, 1e-5f);
    EXPECT_NEAR(nearPlane.w, -0.3f, 1e-4f);
}

TEST_F(ProjectionHelpersTest, RestoreWithoutSaveTouchesNothing)
{
    device.ClearCalls();
    GfxDeviceMatrixBackup matrices;
    matrices.Restore();
    GfxDeviceViewProjBackup viewProjection;
    viewProjection.Restore();
    EXPECT_TRUE(device.Calls().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

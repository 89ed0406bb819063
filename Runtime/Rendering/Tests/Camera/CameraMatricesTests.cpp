// The camera's matrices against GLM and hand-computed values: implicit projections and
// world-to-camera, explicit matrices that stay until reset, the planes the shaders see, the
// frustum planes culling uses and the motion-vector history.
#include "Runtime/Rendering/Camera/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CameraMatrices = test::CameraTestWorld;

// Returns the largest absolute difference between matching elements. Both matrices are read as 16
// consecutive floats in the same column-major order, so no transpose is needed.
double MaxDifference(const Matrix4x4f& a, const glm::mat4& b)
{
    const float* values = glm::value_ptr(b);
    double worst = 0.0;
    for (int i = 0; i < 16; ++i)
        worst = std::fmax(worst, std::fabs(double(a.m_Data[i]) - values[i]));
    return worst;
}

glm::vec3 ToGlm(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }

Transform& TransformOf(Camera& camera) { return *camera.GetGameObject().QueryTransform(); }

// A point p lies on the plane when dot(normal, p) + distance is 0, and the frustum is on the
// positive side. The distance gets a tolerance ten times wider, since it grows with the
// coordinates while the normal has unit length.
void ExpectPlane(const Plane& plane, float a, float b, float c, float d, const char* what)
{
    EXPECT_NEAR(plane.normal.x, a, 1e-5f) << what;
    EXPECT_NEAR(plane.normal.y, b, 1e-5f) << what;
    EXPECT_NEAR(plane.normal.z, c, 1e-5f) << what;
    EXPECT_NEAR(plane.distance, d, 1e-4f) << what;
}

TEST_F(CameraMatrices, ImplicitProjectionsAreGLMsPerspectiveAndOrtho)
{
    struct Case
    {
        bool orthographic;
        // The size is half the height of the orthographic view: with size 5 and aspect 2 it spans
        // -5 to 5 vertically and -10 to 10 horizontally. It plays no part in the perspective
        // cases.
        float fieldOfView, aspect, nearPlane, farPlane, size;
    };
    const Case cases[] = {
        {false, 60.0f, 2.0f, 0.3f, 1000.0f, 5.0f},
        {false, 90.0f, 1.0f, 1.0f, 10.0f, 5.0f},
        {false, 25.0f, 0.75f, 0.01f, 100000.0f, 5.0f},
        {true, 60.0f, 2.0f, 0.3f, 1000.0f, 5.0f},
        {true, 60.0f, 0.5f, -10.0f, 10.0f, 2.5f},
    };
    Camera& camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        // Each case sets all six values on the same camera, so nothing carries over from the case
        // before, and switching between perspective and orthographic is covered too.
        camera.SetOrthographic(c.orthographic);
        camera.SetFieldOfView(c.fieldOfView);
        camera.SetAspect(c.aspect);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        camera.SetOrthographicSize(c.size);
        const glm::mat4 expected =
            c.orthographic ? glm::ortho(-c.aspect * c.size, c.aspect * c.size, -c.size, c.size, c.nearPlane, c.farPlane)
                           : glm::perspective(glm::radians(c.fieldOfView), c.aspect, c.nearPlane, c.farPlane);
        // The allowed error grows with the far plane: 2e-6 up to a far plane of 1000, and 2e-4 for
        // the case with 100000.
        EXPECT_LT(MaxDifference(camera.GetProjectionMatrix(), expected), 2e-6 * std::fmax(1.0, c.farPlane / 1000.0))
            << (c.orthographic ? "ortho " : "perspective ") << c.fieldOfView << " " << c.farPlane;
        // Reading the matrix is what rebuilds it after the setters, and that clears the dirty
        // flag.
        EXPECT_FALSE(camera.IsProjectionDirty());
    }
}

TEST_F(CameraMatrices, WorldToCameraIsTheFlippedLeftHandedLookAtAndFollowsTheTransform)
{
    Camera& camera = MakeCamera("Main");
    Transform& transform = TransformOf(camera);
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(3, -2, 7), Vector3f(-100, 50, 0.5f)};
    const Vector3f angles[] = {Vector3f(0, 0, 0), Vector3f(0.3f, 1.2f, -0.4f), Vector3f(-1.0f, 2.5f, 0.7f)};
    for (const Vector3f& position : positions)
    {
        for (const Vector3f& angle : angles)
        {
            const Quaternionf rotation = EulerToQuaternion(angle);
            // Moving the transform is all it takes: no call tells the camera.
            transform.SetPosition(position);
            transform.SetRotation(rotation);
            const Vector3f forward = RotateVectorByQuat(rotation, Vector3f(0, 0, 1));
            const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
            // The left-handed look-at puts points in front of the camera at positive z. The scale
            // by -1 flips that, so that the camera looks down negative z, as the projections of
            // the test above expect.
            const glm::mat4 expected = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
                                       glm::lookAtLH(ToGlm(position), ToGlm(position + forward), ToGlm(up));
            // Rounding in the translation grows with the distance from the origin, so the
            // tolerance does too: at (-100, 50, 0.5) the magnitude is about 112, giving about
            // 2.2e-3.
            EXPECT_LT(MaxDifference(camera.GetWorldToCameraMatrix(), expected), 2e-5 * std::fmax(1.0f, Magnitude(position)))
                << position.x << " " << angle.y;
        }
    }
    // Scale plays no part.
    transform.SetLocalScale(Vector3f(2, 3, 4));
    transform.SetPosition(Vector3f(1, 2, 3));
    transform.SetRotation(Quaternionf::identity());
    // With no rotation, an ignored scale leaves 1 and -1 on the diagonal; a scale of 2 taken into
    // account would show up as 0.5 in the first element.
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    EXPECT_NEAR(worldToCamera.Get(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(worldToCamera.Get(2, 2), -1.0f, 1e-6f);
    // View z is -(z - 3) for a camera at z = 3, so the translation term is +3 and not -3.
    EXPECT_NEAR(worldToCamera.Get(2, 3), 3.0f, 1e-6f);
}

TEST_F(CameraMatrices, AnExplicitProjectionStaysUntilResetAndFeedsTheSkyboxOnlyWhenNotOblique)
{
    Camera& camera = MakeCamera("Main");
    camera.SetAspect(1.0f);
    Matrix4x4f scripted;
    scripted.SetPerspective(45.0f, 1.0f, 0.5f, 50.0f);
    camera.SetProjectionMatrix(scripted);
    // The value is stored although the explicit 45-degree matrix stays in force; it shows up once
    // the implicit matrix is used again, in the oblique case and after the last reset.
    camera.SetFieldOfView(10.0f);
    EXPECT_EQ(camera.GetProjectionMatrix(), scripted) << "a setter does not overwrite it";
    Matrix4x4f skybox;
    camera.GetNonObliqueProjectionMatrix(skybox, 0.5f);
    Matrix4x4f expectedSkybox = scripted;
    // Only the depth range changes: near becomes the 0.5 passed in and far comes from the camera,
    // while the script's field of view stays. The same steps on the same matrix allow an exact
    // comparison.
    expectedSkybox.AdjustDepthRange(0.5f, camera.GetFarClipPlane());
    EXPECT_EQ(skybox, expectedSkybox) << "no oblique terms: the script's matrix";

    camera.ResetProjectionMatrix();
    Matrix4x4f oblique = scripted;
    // Row 2, column 0 is zero in a plain perspective matrix. A value here makes depth depend on x,
    // which tilts the near plane.
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    camera.GetNonObliqueProjectionMatrix(skybox, 0.5f);
    Matrix4x4f implicit;
    // Built from the camera's own fields, with the 10 degrees set earlier and not the script's 45.
    implicit.SetPerspective(10.0f, 1.0f, camera.GetNearClipPlane(), camera.GetFarClipPlane());
    implicit.AdjustDepthRange(0.5f, camera.GetFarClipPlane());
    EXPECT_LT(MaxDifference(skybox, glm::make_mat4(implicit.m_Data)), 1e-6) << "an oblique matrix leaves the skybox implicit";

    camera.ResetProjectionMatrix();
    Matrix4x4f expected;
    expected.SetPerspective(10.0f, 1.0f, camera.GetNearClipPlane(), camera.GetFarClipPlane());
    EXPECT_LT(MaxDifference(camera.GetProjectionMatrix(), glm::make_mat4(expected.m_Data)), 1e-6);
}

TEST_F(CameraMatrices, ProjectionPlanesComeFromAnExplicitMatrixOnlyWithoutSkewTerms)
{
    Camera& camera = MakeCamera("Main");
    camera.SetNearClipPlane(2.0f);
    camera.SetFarClipPlane(300.0f);
    // Without an explicit matrix the fields are returned as they are, so the comparison can be
    // exact.
    EXPECT_EQ(camera.GetProjectionNear(), 2.0f);
    EXPECT_EQ(camera.GetProjectionFar(), 300.0f);
    Matrix4x4f scripted;
    scripted.SetPerspective(60.0f, 1.5f, 0.5f, 50.0f);
    camera.SetProjectionMatrix(scripted);
    EXPECT_NEAR(camera.GetProjectionNear(), 0.5f, 1e-5f);
    // Solving the far plane back out of a perspective matrix divides by m22 + 1, here -1 / 49.5,
    // which magnifies rounding; hence a looser tolerance than for the near plane.
    EXPECT_NEAR(camera.GetProjectionFar(), 50.0f, 1e-3f);
    // A non-zero term in row 1, column 2 shifts the projection vertically. The matrix is still
    // explicit, but its planes are no longer read from it.
    scripted.Get(1, 2) = 0.1f;
    camera.SetProjectionMatrix(scripted);
    EXPECT_EQ(camera.GetProjectionNear(), 2.0f) << "a skewed matrix answers the fields";
    EXPECT_EQ(camera.GetProjectionFar(), 300.0f);
}

TEST_F(CameraMatrices, FrustumPlanesRebuildNearAndFarFromThePosition)
{
    Camera& camera = MakeCamera("Main");
    // Moved off the origin so that the camera's position shows up in each plane's distance.
    TransformOf(camera).SetPosition(Vector3f(0, 0, -10));
    camera.SetFieldOfView(90.0f);
    camera.SetAspect(1.0f);
    camera.SetNearClipPlane(1.0f);
    camera.SetFarClipPlane(100.0f);
    Plane planes[6];
    float farPlaneBase = 0.0f;
    // The last argument is the far distance to use, here the same 100 as the camera's own far
    // plane.
    camera.CalculateFrustumPlanes(planes, camera.GetCullingMatrix(), farPlaneBase, false, 100.0f);
    // A field of view of 90 degrees puts each side plane at 45 degrees, so both parts of its
    // normal are sqrt(0.5). At the camera's position the left plane gives h * -10 + 10 * h = 0, so
    // it passes through the camera.
    const float h = std::sqrt(0.5f);
    // Looking along +Z from z = -10: the side planes lean at 45 degrees through the camera.
    ExpectPlane(planes[0], h, 0, h, 10 * h, "left");
    ExpectPlane(planes[1], -h, 0, h, 10 * h, "right");
    ExpectPlane(planes[2], 0, h, h, 10 * h, "bottom");
    ExpectPlane(planes[3], 0, -h, h, 10 * h, "top");
    // z + 9 is zero at z = -9, one unit in front of the camera at -10, and positive further in.
    ExpectPlane(planes[4], 0, 0, 1, 9, "near at z = -9");
    ExpectPlane(planes[5], 0, 0, -1, 90, "far at z = 90");
    // The far plane's distance of 90 less the far distance of 100 gives -10, the camera's position
    // along its view direction.
    EXPECT_FLOAT_EQ(farPlaneBase, -10.0f);

    // An explicit view keeps the extracted planes; the base is the far plane less the distance.
    Matrix4x4f view;
    // This view sits at the origin and looks along +z, while the transform stays at z = -10, so
    // the planes tell which of the two was used.
    view.SetScale(Vector3f(1, 1, -1));
    camera.SetWorldToCameraMatrix(view);
    camera.CalculateFrustumPlanes(planes, camera.GetCullingMatrix(), farPlaneBase, false, 60.0f);
    ExpectPlane(planes[4], 0, 0, 1, -1, "near at z = 1");
    // The planes come from the matrix, so the far plane stays at the camera's 100 and the 60
    // passed in only lowers the base, to 40.
    EXPECT_NEAR(farPlaneBase, 100.0f - 60.0f, 1e-3f);
    // Forced from the transform despite the explicit view.
    camera.CalculateFrustumPlanes(planes, camera.GetCullingMatrix(), farPlaneBase, true, 60.0f);
    ExpectPlane(planes[4], 0, 0, 1, 9, "forced near");
    // Measured from the transform again: -10 + 60 = 50, so here the distance passed in does move
    // the far plane.
    ExpectPlane(planes[5], 0, 0, -1, 50, "forced far");
    EXPECT_EQ(camera.GetWorldToCameraMatrix(), view) << "the explicit view is kept";
}

TEST_F(CameraMatrices, ExplicitViewAndCullingMatricesStayUntilReset)
{
    Camera& camera = MakeCamera("Main");
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    camera.SetWorldToCameraMatrix(view);
    // The transform moves after the explicit view is set, so a view rebuilt from the transform
    // would differ at once.
    TransformOf(camera).SetPosition(Vector3f(5, 5, 5));
    EXPECT_EQ(camera.GetWorldToCameraMatrix(), view);
    Matrix4x4f culling;
    culling.SetOrtho(-1, 1, -1, 1, 0, 1);
    camera.SetCullingMatrix(culling);
    EXPECT_EQ(camera.GetCullingMatrix(), culling);
    camera.ResetCullingMatrix();
    Matrix4x4f worldToClip;
    // Projection times view, in that order. The explicit view still stands here, so the reset
    // culling matrix has to be built from it and not from the transform.
    MultiplyMatrices4x4(camera.GetProjectionMatrix(), view, worldToClip);
    EXPECT_EQ(camera.GetCullingMatrix(), worldToClip);
    camera.ResetWorldToCameraMatrix();
    // Only now does the move to (5, 5, 5) count: the view translates by its negative.
    EXPECT_NEAR(camera.GetWorldToCameraMatrix().Get(0, 3), -5.0f, 1e-5f);
    Matrix4x4f cameraToWorld;
    camera.GetCameraToWorldMatrix(cameraToWorld);
    EXPECT_NEAR(cameraToWorld.GetPosition().x, 5.0f, 1e-5f);
}

TEST_F(CameraMatrices, MotionHistoryStartsAtTheCurrentViewProjectionAndShiftsOnUpdate)
{
    Camera& camera = MakeCamera("Main");
    Matrix4x4f expected;
    // The transform has not changed since the camera was made, so both histories must equal this
    // product, and a first frame shows no motion.
    MultiplyMatrices4x4(camera.GetProjectionMatrix(), camera.GetWorldToCameraMatrix(), expected);
    EXPECT_EQ(camera.GetPreviousViewProjection(), expected);
    EXPECT_EQ(camera.GetCurrentViewProjection(), expected);
    Matrix4x4f rendered;
    rendered.SetTranslate(Vector3f(4, 0, 0));
    // Sets the current matrix only. The previous one keeps its value until the update below copies
    // the current one over it.
    camera.SetCurrentViewProjection(rendered);
    EXPECT_EQ(camera.GetPreviousViewProjection(), expected);
    camera.UpdatePreviousViewProjection();
    EXPECT_EQ(camera.GetPreviousViewProjection(), rendered);
}

TEST_F(CameraMatrices, MotionHistoryUsesTheDeviceFormOfTheProjection)
{
    // A device without OpenGL clip conventions maps depth from -1..1 to 0..1.
    const GraphicsCapabilities saved = GraphicsCapabilitiesInstance();
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    GraphicsCapabilitiesInstance().usesReverseZ = false;
    NullGfxDevice device;
    GfxDevice* previous = GetMainGfxDevice();
    SetMainGfxDevice(&device);
    // Making the camera is the only step that runs under the changed device and capabilities,
    // since that is when its history is first filled.
    Camera& camera = MakeCamera("Main");
    // Restored before the checks, so they also show that the stored history keeps the form it was
    // created with. The device is a local and must not stay installed after the test.
    SetMainGfxDevice(previous);
    GraphicsCapabilitiesInstance() = saved;

    // A copy, so the edit below leaves the camera's own matrix alone. New z is half of z plus half
    // of w: -w at the near plane becomes 0 and w at the far plane stays w.
    Matrix4x4f projection = camera.GetProjectionMatrix();
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = 0.5f * projection.Get(2, column) + 0.5f * projection.Get(3, column);
    Matrix4x4f expected;
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), expected);
    EXPECT_EQ(camera.GetPreviousViewProjection(), expected);
    EXPECT_EQ(camera.GetCurrentViewProjection(), expected);
}

// A back end with conventions of its own (its clip y pointing down), behind another device as a
// client sits in front of it: the motion history takes the back end's form, as the device's own
// projection does.
class ClipYDownDevice : public NullGfxDevice
{
public:
    // Passes on the opposite of invertY, so a caller that asks for no flip gets the y row negated,
    // and one that asks for a flip gets it upright.
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY) override
    {
        GfxDevice::CalculateDeviceProjectionMatrix(matrix, openGLConventions, !invertY);
    }
};

TEST_F(CameraMatrices, MotionHistoryTakesTheBackEndsFormBehindAClient)
{
    const GraphicsCapabilities saved = GraphicsCapabilitiesInstance();
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    GraphicsCapabilitiesInstance().usesReverseZ = true;
    NullGfxDevice client;
    ClipYDownDevice backend;
    GfxDevice* previousMain = GetMainGfxDevice();
    GfxDevice* previousBackend = BackendGfxDevice();
    // The plain client is the main device and the other one the back end. A history taken from the
    // main device would lack the negated y row and fail the check.
    SetMainGfxDevice(&client);
    SetBackendGfxDevice(&backend);
    Camera& camera = MakeCamera("Main");
    // Both devices are locals, so the two global pointers are put back before they go out of
    // scope.
    SetBackendGfxDevice(previousBackend);
    SetMainGfxDevice(previousMain);
    GraphicsCapabilitiesInstance() = saved;

    // The Y row negated, depth from 1 at near to 0 at far: z' = -0.5 z + 0.5 w.
    Matrix4x4f projection = camera.GetProjectionMatrix();
    // Rows 1 and 2 are rewritten column by column and row 3 is only read, so no step uses a value
    // already changed by another.
    for (int column = 0; column < 4; ++column)
    {
        projection.Get(1, column) = -projection.Get(1, column);
        projection.Get(2, column) = -0.5f * projection.Get(2, column) + 0.5f * projection.Get(3, column);
    }
    Matrix4x4f expected;
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), expected);
    EXPECT_EQ(camera.GetPreviousViewProjection(), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

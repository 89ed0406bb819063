// A camera's full culling parameters: the cameras that cannot render, the values a fill
// writes (and the reserved words it leaves), the shadow frustum's edge test and its planes,
// and the camera cull that prepares its shadow culling from the record.
#include "Runtime/Rendering/Camera/CameraCulling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Matching bytes mean that a fill left them alone or wrote this very value, so the pattern is one
// that zeros and small numbers do not contain.
constexpr uint8_t kFill = 0xAB;

// A record every byte of which holds kFill, so that what a fill leaves alone shows.
struct FilledRecord
{
    // The constructor's body runs after the record's own initialisation, so the pattern replaces
    // any default values and covers padding as well.
    FilledRecord() { std::memset(static_cast<void*>(&record), kFill, sizeof(record)); }
    // Tests the bytes from offset up to but not including offset + count; the range must lie
    // inside the record.
    bool BytesAreFill(size_t offset, size_t count) const
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
        for (size_t i = offset; i < offset + count; ++i)
            if (bytes[i] != kFill)
                return false;
        return true;
    }
    ScriptableCullingParameters record;
};

// Compares element by element with an absolute tolerance; a tolerance of 0 asks for equal values.
bool NearMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // Written as a negated <= so that a NaN, for which each comparison is false, counts as a
    // difference.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

// Bounds the length of the difference, not each component, and is false for a NaN.
bool NearVector(const Vector3f& a, const Vector3f& b, float tolerance) { return Magnitude(a - b) <= tolerance; }

class CameraCullingParametersTest : public test::CameraTestWorld
{
protected:
    // Each call gives a new camera in the same state, which lets tests compare two cameras bit for
    // bit. The near plane, far plane and field of view appear as literals in the tests' expected
    // values, so a change here must be carried there.
    Camera& MakePlacedCamera()
    {
        Camera& camera = MakeCamera("Camera");
        Transform& transform = *camera.GetGameObject().QueryTransform();
        transform.SetPosition(Vector3f(2.0f, 1.5f, -6.0f));
        // The components have a length of about 1.037, so they are normalized into a rotation. The
        // turn is about all three axes, so that a mixed-up axis or sign shows.
        transform.SetRotation(Normalize(Quaternionf(0.1f, 0.25f, 0.05f, 1.0f)));
        camera.SetNearClipPlane(0.5f);
        camera.SetFarClipPlane(120.0f);
        camera.SetFieldOfView(50.0f);
        return camera;
    }
};

struct InvalidCameraCase
{
    const char* what;
    // Puts an otherwise valid camera into the one state that the case is about.
    std::function<void(Camera&)> spoil;
};

TEST_F(CameraCullingParametersTest, ACameraThatCannotRenderLeavesTheRecordUntouchedAndSaysNothing)
{
    const InvalidCameraCase cases[] = {
        {"zero-height viewport", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.0f)); }},
        {"viewport right of the screen", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(1.0f, 0.0f, 0.5f, 1.0f)); }},
        {"near equal to far",
         [](Camera& c) {
             c.SetFarClipPlane(5.0f);
             c.SetNearClipPlane(5.0f);
         }},
        {"zero field of view", [](Camera& c) { c.SetFieldOfView(0.0f); }},
        {"orthographic of size zero",
         [](Camera& c) {
             c.SetOrthographic(true);
             c.SetOrthographicSize(0.0f);
         }},
    };
    for (const InvalidCameraCase& c : cases)
    {
        // A new camera for each case keeps one case's damage out of the next.
        Camera& camera = MakePlacedCamera();
        c.spoil(camera);
        // A setter that limits its argument could leave the camera valid, and the fill would then
        // rightly succeed. That is reported as a broken case, and the expectations below are
        // skipped.
        if (camera.IsValidToRender())
        {
            ADD_FAILURE() << c.what << ": the setter did not spoil the camera";
            continue;
        }
        // Capture begins after the setters have run, so the messages counted are those of the
        // fill.
        test::LogCapture capture;
        FilledRecord filled;
        EXPECT_FALSE(GetCameraCullingParameters(camera, false, filled.record)) << c.what;
        EXPECT_TRUE(filled.BytesAreFill(0, sizeof(filled.record))) << c.what;
        EXPECT_TRUE(capture.Messages().empty()) << c.what;
    }
}

TEST_F(CameraCullingParametersTest, AFillWritesTheCameraAndLeavesTheReservedWords)
{
    Camera& camera = MakePlacedCamera();
    camera.SetUseOcclusionCulling(true);
    camera.SetCullingMask(0x00F0F00Fu);
    camera.SetCameraType(2);
    // A distance of 0 leaves the layer at the camera's far clip; layer 3 alone gets a limit of its
    // own.
    float distances[kCameraLayerCount] = {};
    distances[3] = 40.0f;
    camera.SetLayerCullDistances(distances);
    const Transform& transform = *camera.GetGameObject().QueryTransform();
    FilledRecord filled;
    ScriptableCullingParameters& p = filled.record;
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, p));

    // The ranges are byte offsets into the record, so adding, moving or resizing a field means
    // working them out anew.
    EXPECT_TRUE(filled.BytesAreFill(0, 4));
    EXPECT_TRUE(filled.BytesAreFill(1052, 4));
    EXPECT_TRUE(filled.BytesAreFill(1252, 12));
    EXPECT_TRUE(filled.BytesAreFill(1396, 4));
    EXPECT_TRUE(filled.BytesAreFill(1416, 1548 - 1416)) << "the stereo fields of a mono fill";

    // Compared for equality, so a stereo flag or any other extra bit fails too.
    EXPECT_EQ(p.cullingFlags, kScriptableCullShadowCasters | kScriptableCullOcclusion);
    // The test gives the camera no scene, and the mask is then the top bit alone.
    EXPECT_EQ(p.sceneMask, 0x8000000000000000ull);
    EXPECT_EQ(p.cullingMask, 0x00F0F00Fu);
    EXPECT_EQ(p.cameraCullingMask, 0x00F0F00Fu);
    EXPECT_EQ(p.cameraInstanceID, camera.GetInstanceID());
    EXPECT_EQ(p.cameraType, 2);
    EXPECT_EQ(p.intermediateRenderersOnly, 0);
    EXPECT_EQ(p.probeSortMode, 0);
    EXPECT_EQ(p.cullingPlaneCount, 6);
    // Holds the camera's far clip even where the shadow planes end nearer, as the test of the
    // quality distance shows.
    EXPECT_FLOAT_EQ(p.shadowDistance, 120.0f) << "the far clip";
    EXPECT_FLOAT_EQ(p.nearClipPlane, 0.5f);
    EXPECT_FLOAT_EQ(p.projectionNear, 0.5f);
    EXPECT_FLOAT_EQ(p.projectionFar, 120.0f);
    EXPECT_FLOAT_EQ(p.fieldOfView, 50.0f);
    EXPECT_EQ(p.isOrthographic, 0);

    const Rectf rect = camera.GetPixelRect();
    EXPECT_EQ(p.pixelRect[2], rect.width);
    EXPECT_EQ(p.pixelRect[3], rect.height);
    // The conversion to an integer drops any fraction of the height.
    EXPECT_EQ(p.viewPixelHeight, int32_t(rect.height));
    const Vector3f forward = transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(NearVector(p.viewDirection, forward, 1e-5f));
    EXPECT_TRUE(NearVector(p.forward, forward, 1e-5f));
    EXPECT_TRUE(NearVector(p.cameraPosition, transform.GetPosition(), 1e-5f));

    // The camera frame: up is the world's up projected into the image plane (square to the
    // forward axis), right is square to both.
    const Vector3f worldUp(0.0f, 1.0f, 0.0f);
    // Takes world up's part along forward away and normalizes the rest, which leaves the direction
    // in the image plane nearest to world up.
    EXPECT_TRUE(NearVector(p.up, Normalize(worldUp - forward * Dot(worldUp, forward)), 1e-5f));
    EXPECT_NEAR(Dot(p.right, p.up), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot(p.right, forward), 0.0f, 1e-5f);
    // QuaternionToEuler gives radians while the record holds degrees. The order must be ZXY, as
    // the same rotation has other angles in another order.
    const Vector3f euler = QuaternionToEuler(transform.GetRotation(), kOrderZXY);
    EXPECT_TRUE(NearVector(p.eulerAngles, euler * kRad2Deg, 1e-3f));

    // Matrices and their inverses.
    Matrix4x4f product;
    MultiplyMatrices4x4(p.cameraToWorld, p.worldToCamera, product);
    EXPECT_TRUE(NearMatrix(product, Matrix4x4f::identity, 1e-4f));
    EXPECT_TRUE(NearMatrix(p.viewProjection, camera.GetWorldToClipMatrix(), 1e-6f));
    // The tolerance is wider than for the view matrices: near 0.5 and far 120 put values of very
    // different size into the projection, and inverting it loses more precision.
    MultiplyMatrices4x4(p.inverseViewProjection, p.viewProjection, product);
    EXPECT_TRUE(NearMatrix(product, Matrix4x4f::identity, 1e-3f));
    // With a tolerance of 0 the two must be equal, so in the plain case the shadow frustum is the
    // camera's own and not a near copy.
    EXPECT_TRUE(NearMatrix(p.shadowViewProjection, p.viewProjection, 0.0f)) << "a plain projection's edges meet at the camera";
    EXPECT_TRUE(NearMatrix(p.rebuiltProjection, camera.GetProjectionMatrix(), 1e-5f));
    // A mono fill writes this first slot, so it lies outside the stereo bytes found untouched
    // above.
    EXPECT_TRUE(NearMatrix(p.stereoViewProjections[0], p.viewProjection, 0.0f));

    // Planar layer limits: the far plane moved to each layer's distance, the far clip for 0.
    EXPECT_EQ(p.layerCullMode, kScriptableLayerCullPlanar);
    // Index 5 is the far plane. A point on a plane gives 0 for Dot(normal, point) + distance.
    const Vector3f farNormal = p.cullingPlanes[5].normal;
    // The planar limits are plane distances, not lengths: each is the value that puts the far
    // plane through the point at the layer's depth, here 40 for layer 3 and the far clip's 120 for
    // layer 0.
    EXPECT_NEAR(Dot(farNormal, p.cameraPosition + forward * 40.0f) + p.layerFarLimits[3], 0.0f, 1e-2f);
    EXPECT_NEAR(Dot(farNormal, p.cameraPosition + forward * 120.0f) + p.layerFarLimits[0], 0.0f, 1e-2f);
    // The camera's own distance is kept in the record beside the derived limit, in plain units.
    EXPECT_EQ(p.cameraLayerDistances[3], 40.0f);
    EXPECT_EQ(p.cameraLayerSpherical, 0);

    // The view's width at the far clip.
    const float width = 2.0f * 120.0f * std::tan(25.0f * kDeg2Rad) * camera.GetAspect();
    EXPECT_NEAR(p.farPlaneWidth, width, width * 1e-4f);
}

// Stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// A camera keeps what it derived from its transform and settings while they stay the same: a
// fill after a change must give the very bits a camera that never filled before gives.
TEST_F(CameraCullingParametersTest, AFillAfterAChangeIsAFirstFillsBits)
{
    struct ChangeCase
    {
        const char* what;
        // Takes the screen as well as the camera so that a case can resize it. It is a
        // std::function because the parent case captures the fixture.
        std::function<void(Camera&, test::SizedScreen&)> change;
    };
    const ChangeCase cases[] = {
        {"moved", [](Camera& c, test::SizedScreen&) { c.GetGameObject().QueryTransform()->SetPosition(Vector3f(-4.0f, 3.0f, 9.0f)); }},
        {"turned",
         [](Camera& c, test::SizedScreen&) {
             c.GetGameObject().QueryTransform()->SetRotation(Normalize(Quaternionf(0.3f, -0.2f, 0.1f, 1.0f)));
         }},
        {"parent moved",
         [this](Camera& c, test::SizedScreen&) {
             Transform& parent = *MakeCamera("Parent").GetGameObject().QueryTransform();
             // Keeping the world pose means that attaching alone does not move the camera; the
             // change comes from moving the parent afterwards, without a call on the camera's own
             // transform.
             c.GetGameObject().QueryTransform()->SetParent(&parent, kSetParentKeepWorldPose);
             parent.SetPosition(Vector3f(1.0f, -2.0f, 0.5f));
         }},
        {"field of view", [](Camera& c, test::SizedScreen&) { c.SetFieldOfView(75.0f); }},
        {"far clip", [](Camera& c, test::SizedScreen&) { c.SetFarClipPlane(400.0f); }},
        {"orthographic", [](Camera& c, test::SizedScreen&) { c.SetOrthographic(true); }},
        {"screen size",
         [](Camera& c, test::SizedScreen& screen) {
             screen.width = 320;
             screen.height = 90;
             // The aspect is brought up to date by hand after the resize, from 100 / 50 = 2 to 320
             // / 90, about 3.56.
             c.UpdateAutomaticAspect();
         }},
        {"explicit projection",
         [](Camera& c, test::SizedScreen&) {
             Matrix4x4f projection;
             projection.SetPerspective(30.0f, 1.5f, 0.25f, 60.0f);
             c.SetProjectionMatrix(projection);
         }},
        {"explicit view",
         [](Camera& c, test::SizedScreen&) {
             Matrix4x4f view = Matrix4x4f::identity;
             // Shifts x by 5, and the next line flips z: a view from (-5, 0, 0) along +Z that has
             // nothing to do with the transform.
             view.Get(0, 3) = 5.0f;
             view.Get(2, 2) = -1.0f;
             c.SetWorldToCameraMatrix(view);
         }},
    };
    for (const ChangeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The screen is shared by all cases, so a resize from an earlier one must be undone before
        // the camera is made.
        screen.width = 100;
        screen.height = 50;
        Camera& filledBefore = MakePlacedCamera();
        ScriptableCullingParameters before;
        // This fill makes the camera derive and keep its values, which the change below must then
        // make stale.
        ASSERT_TRUE(GetCameraCullingParameters(filledBefore, false, before));
        c.change(filledBefore, screen);
        ScriptableCullingParameters after;
        ASSERT_TRUE(GetCameraCullingParameters(filledBefore, false, after));

        // Back to the starting size, so that the second camera goes through the same states as the
        // first, less the early fill.
        screen.width = 100;
        screen.height = 50;
        Camera& fresh = MakePlacedCamera();
        c.change(fresh, screen);
        ScriptableCullingParameters first;
        ASSERT_TRUE(GetCameraCullingParameters(fresh, false, first));

        // Without a visible change, stale values would pass the comparisons below, so this shows
        // that the case tests something.
        EXPECT_FALSE(SameBits(&before.viewProjection, &after.viewProjection, sizeof(Matrix4x4f))) << "the change shows";
        // Exact bits are a fair demand here: both cameras reach the same state by the same calls,
        // so deriving the values anew rounds in the same way.
        EXPECT_TRUE(SameBits(&after.worldToCamera, &first.worldToCamera, sizeof(Matrix4x4f)));
        EXPECT_TRUE(SameBits(&after.cameraToWorld, &first.cameraToWorld, sizeof(Matrix4x4f)));
        EXPECT_TRUE(SameBits(&after.viewProjection, &first.viewProjection, sizeof(Matrix4x4f)));
        EXPECT_TRUE(SameBits(&after.inverseViewProjection, &first.inverseViewProjection, sizeof(Matrix4x4f)));
        EXPECT_TRUE(SameBits(&after.cullingMatrix, &first.cullingMatrix, sizeof(Matrix4x4f)));
        EXPECT_TRUE(SameBits(after.cullingPlanes, first.cullingPlanes, sizeof(after.cullingPlanes)));
        EXPECT_TRUE(SameBits(after.shadowCullingPlanes, first.shadowCullingPlanes, sizeof(after.shadowCullingPlanes)));
        EXPECT_TRUE(SameBits(&after.viewDirection, &first.viewDirection, sizeof(Vector3f)));
        EXPECT_TRUE(SameBits(&after.cameraPosition, &first.cameraPosition, sizeof(Vector3f)));
        EXPECT_TRUE(SameBits(&after.farPlaneWidth, &first.farPlaneWidth, sizeof(float)));
        EXPECT_TRUE(SameBits(after.pixelRect, first.pixelRect, sizeof(after.pixelRect)));
        // The camera's getter is compared as well as the record, so that a stale inverse is found
        // outside the fill too.
        Matrix4x4f cachedInverse, firstInverse;
        filledBefore.GetCameraToWorldMatrix(cachedInverse);
        fresh.GetCameraToWorldMatrix(firstInverse);
        EXPECT_TRUE(SameBits(&cachedInverse, &firstInverse, sizeof(Matrix4x4f)));
    }
}

TEST_F(CameraCullingParametersTest, SphericalLayerDistancesAreCopiedAsTheyAre)
{
    Camera& camera = MakePlacedCamera();
    float distances[kCameraLayerCount] = {};
    distances[7] = 15.0f;
    camera.SetLayerCullDistances(distances);
    camera.SetLayerCullSpherical(true);
    ScriptableCullingParameters p;
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, p));
    EXPECT_EQ(p.layerCullMode, kScriptableLayerCullSpherical);
    // In spherical mode the limit is the distance itself, and an unset layer stays 0 where planar
    // mode puts the far clip in its place.
    EXPECT_EQ(p.layerFarLimits[7], 15.0f);
    EXPECT_EQ(p.layerFarLimits[0], 0.0f);
    EXPECT_EQ(p.cameraLayerSpherical, 1);
}

TEST_F(CameraCullingParametersTest, AShiftedProjectionFailsTheEdgeTestAndGetsTheRebuiltFrustum)
{
    Camera& camera = MakePlacedCamera();
    // The frustum's apex half a unit beside the camera: its edges miss the camera position.
    Matrix4x4f perspective;
    // Has the field of view, near and far that MakePlacedCamera set, so the shift is all that sets
    // the explicit projection apart.
    perspective.SetPerspective(50.0f, camera.GetAspect(), 0.5f, 120.0f);
    Matrix4x4f shift = Matrix4x4f::identity;
    shift.Get(0, 3) = 0.5f;
    Matrix4x4f projection;
    // The shift stands on the right, so it acts on the view-space point before the projection. The
    // edges then meet at x = -0.5 in view space, not at the camera.
    MultiplyMatrices4x4(perspective, shift, projection);
    camera.SetProjectionMatrix(projection);
    ScriptableCullingParameters p;
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, p));

    Matrix4x4f rebuilt;
    rebuilt.SetPerspective(50.0f, camera.GetAspect(), 0.5f, 120.0f);
    Matrix4x4f expected;
    // The expected shadow frustum is the unshifted projection over the record's own view matrix.
    MultiplyMatrices4x4(rebuilt, p.worldToCamera, expected);
    EXPECT_FALSE(NearMatrix(p.viewProjection, expected, 1e-3f)) << "the camera's own frustum differs";
    EXPECT_TRUE(NearMatrix(p.shadowViewProjection, expected, 1e-5f));
    Matrix4x4f product;
    // Here the inverse belongs to shadowViewProjection and not to viewProjection; in the plain
    // case the two matrices are the same.
    MultiplyMatrices4x4(p.inverseViewProjection, p.shadowViewProjection, product);
    EXPECT_TRUE(NearMatrix(product, Matrix4x4f::identity, 1e-3f)) << "the inverse follows the rebuilt frustum";
}

TEST_F(CameraCullingParametersTest, ShadowPlanesReachTheQualityDistanceUnlessACustomPipelineIsSet)
{
    Camera& camera = MakePlacedCamera();
    // Far beyond the quality distance of 50, so the depth of the far shadow plane tells which of
    // the two limits was used.
    camera.SetFarClipPlane(1000.0f);
    test::MadeManagers managers;
    QualitySettings* quality = managers.Make<QualitySettings>();
    quality->Reset();
    // The distance is written to the entry of the current quality level, since the levels each
    // hold their own.
    quality->GetLevelsForWriting()[size_t(quality->GetQualityLevel())].shadowDistance = 50.0f;
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    GraphicsSettings* graphics = managers.Make<GraphicsSettings>();
    graphics->Reset();
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, graphics);
    // Stands for a pipeline asset: the case needs an existing object whose instance ID can be set.
    Material* pipelineAsset = managers.Make<Material>();

    struct Case
    {
        const char* what;
        InstanceID pipeline;
        float depth;
    };
    // The last ID belongs to no object made here. Having an ID set is not enough: with nothing to
    // load, the quality distance applies as if no pipeline were set.
    const Case cases[] = {
        {"no pipeline", 0, 50.0f},
        {"a custom pipeline", pipelineAsset->GetInstanceID(), 1000.0f},
        {"a pipeline that does not load", 987654321, 50.0f},
    };
    for (const Case& c : cases)
    {
        graphics->SetRenderPipeline(c.pipeline);
        ScriptableCullingParameters p;
        ASSERT_TRUE(GetCameraCullingParameters(camera, false, p)) << c.what;
        const Plane& nearPlane = p.shadowCullingPlanes[4];
        const Plane& farPlane = p.shadowCullingPlanes[5];
        const Vector3f at = p.cameraPosition + p.viewDirection * c.depth;
        EXPECT_NEAR(Dot(farPlane.normal, at) + farPlane.distance, 0.0f, 1e-2f) << c.what;
        EXPECT_NEAR(Dot(farPlane.normal, p.viewDirection), -1.0f, 1e-5f) << c.what << ": faces back to the camera";
        // The far normal is -viewDirection, so the plane's distance is Dot(viewDirection,
        // cameraPosition) + depth. Taking the depth away leaves the base, the same for any shadow
        // distance.
        EXPECT_NEAR(farPlane.distance - p.farPlaneBase, c.depth, 1e-2f) << c.what;
        EXPECT_NEAR(Dot(nearPlane.normal, p.cameraPosition + p.viewDirection * 0.5f) + nearPlane.distance, 0.0f, 1e-3f) << c.what;
        EXPECT_EQ(std::memcmp(p.shadowCullingPlanes, p.shadowCullingPlanesCopy, sizeof(p.shadowCullingPlanes)), 0) << c.what;
        EXPECT_FLOAT_EQ(p.shadowDistance, 1000.0f) << c.what << ": the record keeps the far clip";
    }
    // The two managers are installed globally, so the slots are emptied at the end to keep them
    // out of later tests.
    graphics->SetRenderPipeline(0);
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
}

// A cube-face render sets each face's world-to-camera matrix on a camera whose transform keeps
// looking along +z: the shadow frustum's near and far planes must face the face's way, or the
// shadow casters of five faces are culled away.
TEST_F(CameraCullingParametersTest, ShadowNearAndFarPlanesFollowAnExplicitWorldToCameraMatrix)
{
    Camera& camera = MakeCamera("Camera");
    const Vector3f position(1.0f, -0.5f, 2.0f);
    camera.GetGameObject().QueryTransform()->SetPosition(position);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(40.0f);
    // With aspect 1, 90 degrees makes each view cover exactly one face of a cube.
    camera.SetFieldOfView(90.0f);
    camera.SetAspect(1.0f);
    // Indexed by face number, so the order must be that of CubemapFaceWorldToCamera: +x, -x, +y,
    // -y, +z, -z.
    const Vector3f faceDirections[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                        Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (int32_t face = 0; face < 6; ++face)
    {
        camera.SetWorldToCameraMatrix(CubemapFaceWorldToCamera(face, position));
        ScriptableCullingParameters p;
        ASSERT_TRUE(GetCameraCullingParameters(camera, false, p)) << "face " << face;
        const Vector3f& direction = faceDirections[face];
        // The transform still looks along +z, so five of the six faces fail if the direction is
        // taken from it instead of the matrix.
        EXPECT_TRUE(NearVector(p.viewDirection, direction, 1e-5f)) << "face " << face;
        const Plane& nearPlane = p.shadowCullingPlanes[kFrustumPlaneNear];
        const Plane& farPlane = p.shadowCullingPlanes[kFrustumPlaneFar];
        // A caster two units in front of the face lies between the two planes; one two units
        // behind it lies outside the near one.
        const Vector3f front = position + direction * 2.0f;
        const Vector3f behind = position - direction * 2.0f;
        // The inside of a plane is its positive side. For face 0 the near plane's distance is -(1
        // + 0.3) = -1.3: the caster at x = 3 gives 1.7, and the one at x = -1 gives -2.3.
        EXPECT_GT(Dot(nearPlane.normal, front) + nearPlane.distance, 0.0f) << "face " << face;
        EXPECT_GT(Dot(farPlane.normal, front) + farPlane.distance, 0.0f) << "face " << face;
        EXPECT_LT(Dot(nearPlane.normal, behind) + nearPlane.distance, 0.0f) << "face " << face;
        EXPECT_NEAR(Dot(nearPlane.normal, position + direction * 0.3f) + nearPlane.distance, 0.0f, 1e-4f) << "face " << face;
        EXPECT_NEAR(farPlane.distance - p.farPlaneBase, 40.0f, 1e-3f) << "face " << face;
        EXPECT_EQ(std::memcmp(p.shadowCullingPlanes, p.shadowCullingPlanesCopy, sizeof(p.shadowCullingPlanes)), 0) << "face " << face;
    }
    camera.ResetWorldToCameraMatrix();
}

TEST_F(CameraCullingParametersTest, ACameraLookingStraightUpHasNoUpOrRight)
{
    Camera& camera = MakeCamera("Camera");
    // Forward (0, 0, 1) turned onto (0, 1, 0).
    camera.GetGameObject().QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(-90.0f * kDeg2Rad, 0.0f, 0.0f)));
    ScriptableCullingParameters p;
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, p));
    EXPECT_TRUE(NearVector(p.forward, Vector3f(0.0f, 1.0f, 0.0f), 1e-5f));
    // World up lies along forward, so its part in the image plane vanishes. The zeros are exact:
    // rounding noise must not be normalized into an arbitrary direction, and right, built from up,
    // is zero with it.
    EXPECT_EQ(p.up.x, 0.0f);
    EXPECT_EQ(p.up.y, 0.0f);
    EXPECT_EQ(p.up.z, 0.0f);
    EXPECT_EQ(Magnitude(p.right), 0.0f);
}

TEST_F(CameraCullingParametersTest, AStereoAwareFillOfAMonoCameraIsTheMonoFill)
{
    Camera& camera = MakePlacedCamera();
    // Both records start from the same pattern, so bytes that neither fill writes cannot make the
    // comparison below fail.
    FilledRecord mono;
    FilledRecord aware;
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, mono.record));
    ASSERT_TRUE(GetCameraCullingParameters(camera, true, aware.record));
    EXPECT_EQ(aware.record.cullingFlags & kScriptableCullStereo, 0);
    // Compares the record's data size, not sizeof, so any bytes past the data stay out of it.
    EXPECT_EQ(std::memcmp(&mono.record, &aware.record, kScriptableCullingParametersDataSize), 0);
    EXPECT_TRUE(aware.BytesAreFill(1416, 1548 - 1416));
}

TEST_F(CameraCullingParametersTest, ACameraOfASceneTakesTheScenesMask)
{
    Camera& camera = MakePlacedCamera();
    Scene scene(77, kMemTempAlloc);
    scene.SetCullingMask(0x0000000000000024ull);
    camera.SetScene(&scene);
    ScriptableCullingParameters p;
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, p));
    // The scene is a local while the fixture's camera may live longer, so the link is cut before
    // the scene is destroyed. The record already holds the mask.
    camera.SetScene(nullptr);
    EXPECT_EQ(p.sceneMask, 0x0000000000000024ull);
}

TEST_F(CameraCullingParametersTest, TheSceneCullBlockCopiesIntoACullsParameters)
{
    Camera& camera = MakePlacedCamera();
    ScriptableCullingParameters p;
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, p));
    // Values that differ from those of the fill above, so that the copy is seen to come from the
    // record as it stands and not from the camera.
    p.cullingPlaneCount = 4;
    p.sceneMask = 0x10;
    NodeCullParameters out;
    // Set before the copy and checked after it, to show where the copied block ends.
    out.cullLights = 1;
    CopySceneCullBlock(p, out);
    EXPECT_EQ(out.cullingPlaneCount, 4);
    EXPECT_EQ(out.sceneMask, 0x10u);
    EXPECT_EQ(out.cullingMask, p.cullingMask);
    EXPECT_EQ(std::memcmp(out.cullingPlanes, p.cullingPlanes, sizeof(p.cullingPlanes)), 0);
    // The cull's clip matrix comes from cullingMatrix, not from viewProjection.
    EXPECT_EQ(std::memcmp(&out.worldToClipMatrix, &p.cullingMatrix, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(out.lodParameters.cameraPixelHeight, p.viewPixelHeight);
    EXPECT_TRUE(NearVector(out.sphericalCenter, p.cameraPosition, 0.0f));
    EXPECT_EQ(out.cullLights, 1) << "fields after the block stay";
}

TEST_F(CameraCullingParametersTest, TheCullKeyHoldsMaskAndInstanceAfterTheFirstWord)
{
    Camera& camera = MakePlacedCamera();
    camera.SetCullingMask(0x1234u);
    // The nines tell a word left alone from one written as 0: the first keeps its 9 for the
    // caller, and the last is cleared.
    uint32_t key[4] = {9u, 9u, 9u, 9u};
    FillCameraCullKey(camera, key);
    EXPECT_EQ(key[0], 9u);
    EXPECT_EQ(key[1], 0x1234u);
    EXPECT_EQ(key[2], uint32_t(camera.GetInstanceID()));
    EXPECT_EQ(key[3], 0u);
}

// The camera's cull prepares its shadow culling from the record: with a shifted projection the
// shadow frustum is the rebuilt one, not the camera's culling matrix.
TEST_F(CameraCullingParametersTest, TheCameraCullPreparesShadowCullingFromTheRecord)
{
    Camera& camera = MakePlacedCamera();
    Matrix4x4f perspective;
    perspective.SetPerspective(50.0f, camera.GetAspect(), 0.5f, 120.0f);
    Matrix4x4f shift = Matrix4x4f::identity;
    // The same half-unit shift as in the edge test above, which makes the rebuilt frustum differ
    // from the camera's own.
    shift.Get(0, 3) = 0.5f;
    Matrix4x4f projection;
    MultiplyMatrices4x4(perspective, shift, projection);
    camera.SetProjectionMatrix(projection);
    ScriptableCullingParameters p;
    // This separate fill gives the expected values; the cull below is handed no record and has to
    // make its own from the same camera.
    ASSERT_TRUE(GetCameraCullingParameters(camera, false, p));

    CullResults results;
    camera.Cull(results);
    // Ends the test here if no shadow data was made, as the pointer is dereferenced next.
    ASSERT_NE(results.shadowCullData, nullptr);
    const ShadowCullData& data = *results.shadowCullData;
    EXPECT_TRUE(NearMatrix(data.cullingWorldToClip, p.shadowViewProjection, 1e-6f));
    EXPECT_TRUE(NearMatrix(data.clipToWorld, p.inverseViewProjection, 1e-6f));
    EXPECT_TRUE(NearMatrix(data.projection, p.rebuiltProjection, 1e-6f));
    // Occlusion keeps the camera's culling matrix with its shift, while the other matrices follow
    // the rebuilt frustum.
    EXPECT_TRUE(NearMatrix(data.occlusionWorldToClip, camera.GetCullingMatrix(), 1e-6f));
    // The offset is the part of the far plane's distance that does not depend on the shadow
    // distance.
    EXPECT_NEAR(data.layerFarPlaneOffset, p.farPlaneBase, 1e-4f);
    // Waits so that no job of this cull is still at work on the results when they go out of scope.
    results.WaitForAllJobs();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

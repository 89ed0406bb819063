// MorixEngine.Camera from C# scripts (CameraScripts.cs) on real Mono: settings round trips, the
// sort-axis rule, the main camera by tag, the listed cameras with a destroyed one still listed,
// the argument checks that run before the camera is looked at, the scene as its handle, picking
// through recording physics stand-ins, the oblique projection, the registration table, and cube
// rendering (a null cube texture logs "Cubemap must not be null" and answers false before the
// camera is looked at).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Ray.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tag number that the main-camera test puts on its game objects. Camera.main looks cameras up
// by tag, so this has to agree with the engine's number for the main-camera tag.
constexpr uint16_t kMainCameraTagNumber = 5;

// The cast is unchecked, so this is only for script methods that return a string. Results of type
// bool or int go through test::Unboxed instead.
std::string Text(MonoObject* result) { return test::ToStdString(reinterpret_cast<MonoString*>(result)); }

// Managed objects go in as their own pointers and value types as addresses of locals. Those locals
// have to live until the call returns, which is why the tests name each number before passing it.
MonoObject* Call(const char* method, std::vector<void*> arguments)
{
    return test::CallTestMethod("CameraScripts", method, arguments.data(), static_cast<int>(arguments.size()));
}

class CameraBindings : public test::ObjectModelBindingTest
{
protected:
    Camera* MakeCamera(const char* name, uint16_t tag = 0)
    {
        GameObject* gameObject = Make(name);
        gameObject->SetTag(tag);
        auto* camera = static_cast<Camera*>(AddComponent(*gameObject, Camera::GetStaticTypeRecord()));
        // The manager takes up new cameras when its pending changes are flushed. The tests for the
        // main camera and the camera list read its lists straight away, so the flush comes before
        // the camera is handed out.
        GetCameraManager().FlushPendingChanges();
        return camera;
    }
    static MonoObject* M(Object* object) { return GetOrCreateManagedObject(object); }
};

TEST_F(CameraBindings, SettingsRoundTripAndTheRenderingPathIsStoredUnclamped)
{
    Camera* camera = MakeCamera("View");
    float fov = 35.0f;
    int32_t mask = 0x11, path = 7;
    // The mask 0x11 prints as 17, and path 7 comes back as 7 both here and in the serialized
    // field. The viewport rectangle is not an argument: the script chooses it, and the last check
    // reads it on the native side.
    EXPECT_EQ(Text(Call("Settings", {M(camera), &fov, &mask, &path})), "35 17 7 0.5 0.5");
    EXPECT_EQ(camera->GetCullingMask(), 0x11u);
    EXPECT_EQ(camera->GetSerializedRenderingPath(), 7);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.5f, 0.0f, 0.5f, 1.0f));
}

TEST_F(CameraBindings, SortAxisIsNormalisedOrFallsBackToForward)
{
    Camera* camera = MakeCamera("View");
    struct Case
    {
        float x, y, z;
        std::vector<float> stored;
    };
    // (0, 3, 4) has length 5 and is stored as (0, 0.6, 0.8). The zero vector has no direction, and
    // the length 5e-6 counts as zero too: plain normalising would turn it into (1, 0, 0), but
    // forward is stored instead.
    const Case cases[] = {
        {0.0f, 3.0f, 4.0f, {0.0f, 0.6f, 0.8f}},
        {0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f}},
        {5e-6f, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        // Copied because the call takes plain void* addresses, which cannot point into the const
        // case.
        float x = c.x, y = c.y, z = c.z;
        const std::vector<float> axis = test::ElementsOf<float>(Call("SortAxis", {M(camera), &x, &y, &z}));
        ASSERT_EQ(axis.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(axis[i], c.stored[i], 1e-6f) << c.x << " " << c.y << " " << c.z;
        // Setting an axis detaches the camera from the project's sort settings, and this holds for
        // the two fallback rows as well.
        EXPECT_FALSE(camera->TransparencySortFollowsSettings());
    }
}

TEST_F(CameraBindings, MainIsTheFirstEnabledCameraTaggedMainCamera)
{
    // Made first and given the right tag, so a search that ignored the enabled state would return
    // this camera instead of the third one.
    Camera* disabled = MakeCamera("Disabled", kMainCameraTagNumber);
    disabled->SetEnabled(false);
    MakeCamera("Untagged");
    Camera* tagged = MakeCamera("Tagged", kMainCameraTagNumber);
    EXPECT_TRUE(test::Unboxed<bool>(Call("MainIs", {M(tagged)})));
    // What remains is a tagged camera that is disabled and an enabled one without the tag. Neither
    // meets both conditions, so the script sees null.
    tagged->SetEnabled(false);
    EXPECT_TRUE(test::Unboxed<bool>(Call("MainIs", {nullptr}))) << "no enabled tagged camera: null";
}

TEST_F(CameraBindings, ListedCamerasKeepADestroyedOneAsNull)
{
    MakeCamera("A");
    Camera* b = MakeCamera("B");
    // Read before the camera is destroyed, since the pointer cannot be used afterwards.
    const InstanceID id = b->GetInstanceID();
    // A camera gone without leaving the manager's lists (a load that failed, an unloaded
    // scene) still counts; its element reads null.
    DestroyObjectImmediate(b);
    CameraManager& manager = GetCameraManager();
    // Destroying the camera may already have taken its ID off the list. It is put back only if
    // fewer than two entries remain, so the ID never stands there twice.
    if (manager.GetOnscreenCameras().size() < 2)
        const_cast<dynamic_array<InstanceID>&>(manager.GetOnscreenCameras()).push_back(id);
    EXPECT_EQ(Text(Call("Listed", {})), "2: A null");
    // The script adds this number to the camera count to size its array. With two cameras listed,
    // 0 gives an exact fit, 3 leaves room for five, and -1 gives one element, which is too few and
    // throws.
    int32_t extra = 0;
    EXPECT_EQ(Text(Call("FillAll", {&extra})), "2");
    extra = 3;
    EXPECT_EQ(Text(Call("FillAll", {&extra})), "2") << "elements past the cameras are left";
    extra = -1;
    EXPECT_EQ(Text(Call("FillAll", {&extra})),
              "ArgumentException 'Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.'");
    EXPECT_EQ(Text(Call("FillNull", {})), "NullReferenceException '(null)'");
    {
        auto& list = const_cast<dynamic_array<InstanceID>&>(manager.GetOnscreenCameras());
        // Walks from the back so that an erase does not move entries still to be visited; the test
        // before the decrement ends the loop at 0 without wrapping the unsigned index. The dead ID
        // was placed here by hand, so it has to be taken out or later tests would count it.
        for (size_t i = list.size(); i-- > 0;)
            if (list[i] == id)
                list.erase(list.begin() + i);
    }
}

TEST_F(CameraBindings, ArgumentChecksRunBeforeTheCameraIsChecked)
{
    Camera* camera = MakeCamera("View");
    // The array holds 32 floats, one for each layer. The script puts 7 at index 3, which the
    // native check below reads back.
    int32_t count = 32;
    EXPECT_EQ(Text(Call("CullDistances", {M(camera), &count})), "set 32 7");
    EXPECT_EQ(camera->GetLayerCullDistances()[3], 7.0f);

    // The managed object is fetched while the camera is alive and outlives it. It is what lets the
    // calls below reach the bindings with a destroyed camera.
    MonoObject* managed = M(camera);
    DestroyObjectImmediate(camera);
    struct Case
    {
        int32_t count;
        const char* expected;
    };
    // All three rows use the destroyed camera. 31 elements fail the length check and -1 gives a
    // null array, both reported before the camera matters. Only 32 gets past the array checks to
    // the dead camera. The message tells the two NullReferenceExceptions apart: "(null)" for the
    // array, empty for the camera.
    const Case cases[] = {
        {31, "MorixException ' Array needs to contain exactly 32 floats for layerCullDistances.'"},
        {-1, "NullReferenceException '(null)'"},
        {32, "NullReferenceException ''"},
    };
    for (const Case& c : cases)
    {
        count = c.count;
        EXPECT_EQ(Text(Call("CullDistances", {managed, &count})), c.expected) << c.count;
    }
    EXPECT_EQ(Text(Call("FieldOfView", {managed})), "NullReferenceException ''");
    EXPECT_EQ(Text(Call("MirrorAndStatics", {managed})), "False 31 True") << "the mirror pair never looks at the camera";
    test::LogCapture log;
    // The target is destroyed as well, yet the call returns normally and logs: the missing source
    // is noticed first and refused without an exception.
    EXPECT_EQ(Text(Call("CopyFrom", {managed, nullptr})), "copied");
    EXPECT_TRUE(log.Contains("Camera to copy from must not be null"));
}

TEST_F(CameraBindings, ObliqueMatrixReplacesTheThirdRowAndLeavesTheCamera)
{
    Camera* camera = MakeCamera("View");
    // Fixes the aspect, so that the projection does not depend on the size of a screen or target.
    camera->SetAspect(1.0f);
    const Matrix4x4f projection = camera->GetProjectionMatrix();
    float x = 0.0f, y = 0.5f, z = -1.0f, w = 2.0f;
    const std::vector<float> m = test::ElementsOf<float>(Call("Oblique", {M(camera), &x, &y, &z, &w}));
    ASSERT_EQ(m.size(), 16u);
    // Independently: q = P^-1 (sgn x, sgn y, 1, 1), s = 2 / (c.q), row 2 = s c - row 3.
    Matrix4x4f inverse;
    ASSERT_TRUE(projection.InvertFull(inverse));
    // The plane's y is 0.5, so its sign is 1. Its x is 0, whose sign is 0, so the inverse's first
    // column drops out of the sum for q below.
    const float sy = 1.0f;
    float q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = inverse.Get(r, 1) * sy + inverse.Get(r, 2) + inverse.Get(r, 3);
    const float c[4] = {x, y, z, w};
    const float s = 2.0f / (c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3]);
    for (int column = 0; column < 4; ++column)
    {
        // Managed indices are column-major, as the native matrix is stored.
        for (int row = 0; row < 4; ++row)
        {
            // Row 2 alone is rebuilt from the plane: the scaled plane minus the projection's row
            // 3. The other rows have to equal the camera's own projection.
            const float expected = row == 2 ? s * c[column] - projection.Get(3, column) : projection.Get(row, column);
            EXPECT_NEAR(m[column * 4 + row], expected, 1e-4f) << row << "," << column;
        }
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->GetProjectionMatrix()[i], projection[i]) << "the camera keeps its projection";
}
// A physics stand-in that records the last query and hits a fixed game object.
struct RecordedQuery
{
    // Goes up with each query, so a test can also prove that none was made.
    int calls = 0;
    PhysicsRay ray;
    int32_t mask = 0;
    // -1 means that no trigger option was passed. The 2D recorder stores it too, because its query
    // has no such parameter.
    int32_t triggers = -1;
    float distance = 0.0f;
};
RecordedQuery s_Query;
GameObject* s_HitObject = nullptr;

bool RecordRaycast(const PhysicsRay& ray, int32_t mask, PhysicsTriggerOption triggers, PhysicsRayHit& hit, float distance)
{
    // The right side is built in full before it is assigned, so the count carries on from the old
    // value while the other fields are replaced.
    s_Query = {s_Query.calls + 1, ray, mask, triggers, distance};
    // No collider is needed for a hit: the picked object is asked for through GetHitGameObject,
    // which ignores the hit record and returns the fixed object.
    hit.collider = nullptr;
    return s_HitObject != nullptr;
}

bool RecordRay2D(const PhysicsRay& ray, int32_t mask, PhysicsRayHit&, float distance)
{
    s_Query = {s_Query.calls + 1, ray, mask, -1, distance};
    return s_HitObject != nullptr;
}

GameObject* HitObject(const PhysicsRayHit&) { return s_HitObject; }

PhysicsQueryModuleInterface RecordingPhysics()
{
    PhysicsQueryModuleInterface record;
    record.Raycast = &RecordRaycast;
    record.GetHitGameObject = &HitObject;
    return record;
}

Physics2DModuleInterface RecordingPhysics2D()
{
    Physics2DModuleInterface record;
    record.GetRayIntersection = &RecordRay2D;
    record.GetHitGameObject = &HitObject;
    return record;
}

// The setters are given the addresses of these records, so they live at namespace scope and
// outlast each fixture that installs them.
const PhysicsQueryModuleInterface kRecordingPhysics = RecordingPhysics();
const Physics2DModuleInterface kRecordingPhysics2D = RecordingPhysics2D();

class CameraPicking : public CameraBindings
{
protected:
    void SetUp() override
    {
        SetPhysicsQueryInterface(&kRecordingPhysics);
        SetPhysics2DInterface(&kRecordingPhysics2D);
        // The record is shared by the tests of this fixture, and the one for degenerate rays
        // requires the count to start at 0.
        s_Query = {};
        s_HitObject = nullptr;
    }
    void TearDown() override
    {
        SetPhysicsQueryInterface(nullptr);
        SetPhysics2DInterface(nullptr);
        s_HitObject = nullptr;
    }
    // The origin is fixed at (1, 2, 3) and the direction is passed on as given, so any normalising
    // seen in the recorded ray is done by the code under test. The last flag chooses between the
    // 3D and the 2D query.
    std::string Pick(MonoObject* camera, Vector3f direction, float distance, bool twoD)
    {
        float ox = 1.0f, oy = 2.0f, oz = 3.0f;
        return Text(Call("Pick", {camera, &ox, &oy, &oz, &direction.x, &direction.y, &direction.z, &distance, &twoD}));
    }
};

TEST_F(CameraPicking, TheRayCarriesTheMaskWithoutIgnoreRaycastAndAUnitDirection)
{
    Camera* camera = MakeCamera("View");
    camera->SetCullingMask(0xFF);
    // The culling mask 0xFF and the event mask 0x10F have 0x0F in common. Taking out layer 2,
    // whose bit is 4, leaves the 0x0B expected below.
    camera->SetEventMask(0x0F | 0x100);
    s_HitObject = Make("Target");
    for (bool twoD : {false, true})
    {
        EXPECT_EQ(Pick(M(camera), Vector3f(0.0f, 0.0f, 4.0f), 50.0f, twoD), "Target");
        EXPECT_EQ(s_Query.mask, 0x0B) << "culling AND event mask, without layer 2";
        // The direction went in with length 4 and arrives with length 1, while the distance stays
        // 50 and is not scaled to match.
        EXPECT_FLOAT_EQ(s_Query.ray.direction.z, 1.0f);
        EXPECT_FLOAT_EQ(s_Query.ray.origin.y, 2.0f);
        EXPECT_EQ(s_Query.distance, 50.0f);
    }
    s_HitObject = nullptr;
    EXPECT_EQ(Pick(M(camera), Vector3f(0.0f, 0.0f, 4.0f), 50.0f, false), "null") << "no hit";
    // The last pick was a 3D one, so this is the option passed by the camera code. After a 2D pick
    // the field would hold -1.
    EXPECT_EQ(s_Query.triggers, kPhysicsTriggerUseSettings);
}

TEST_F(CameraPicking, DegenerateRaysPickNothingBeforeTheCameraIsChecked)
{
    Camera* camera = MakeCamera("View");
    MonoObject* managed = M(camera);
    DestroyObjectImmediate(camera);
    struct Case
    {
        Vector3f direction;
        float distance;
        const char* expected;
    };
    // The camera is already destroyed. The first four rows have no usable distance or direction
    // and answer null; the last is a proper ray and throws. So the ray is judged before the
    // camera, and the lengths 1e-7 and 5e-6 count as zero.
    const Case cases[] = {
        {Vector3f(0.0f, 0.0f, 1.0f), 0.0f, "null"},
        {Vector3f(0.0f, 0.0f, 1.0f), 1e-7f, "null"},
        {Vector3f(0.0f, 0.0f, 0.0f), 10.0f, "null"},
        {Vector3f(0.0f, 5e-6f, 0.0f), 10.0f, "null"},
        {Vector3f(0.0f, 0.0f, 1.0f), 10.0f, "NullReferenceException ''"},
    };
    for (const Case& c : cases)
        for (bool twoD : {false, true})
            EXPECT_EQ(Pick(managed, c.direction, c.distance, twoD), c.expected) << c.distance << " " << c.direction.y << " " << twoD;
    // Neither the degenerate rays nor the picks that threw for the dead camera got as far as a
    // physics query.
    EXPECT_EQ(s_Query.calls, 0);
    // The same ray and dead camera threw a moment ago. With the interface gone the answer is null,
    // so the check for physics comes before the check of the camera.
    SetPhysicsQueryInterface(nullptr);
    EXPECT_EQ(Pick(managed, Vector3f(0.0f, 0.0f, 1.0f), 10.0f, false), "null") << "no physics: null, camera unexamined";
}

TEST_F(CameraBindings, LoggedRefusalsChangeNothing)
{
    Camera* camera = MakeCamera("View");
    struct Case
    {
        int32_t count;
        bool nullArray;
    };
    // The three refusals are a count of 9, an empty array and a null array. Each is reported
    // through the log and not by an exception, so the script still runs to its end and answers
    // "set".
    for (const Case& c : {Case{9, false}, Case{0, false}, Case{0, true}})
    {
        test::LogCapture log;
        int32_t count = c.count;
        bool nullArray = c.nullArray;
        EXPECT_EQ(Text(Call("TargetBuffers", {M(camera), &count, &nullArray})), "set");
        EXPECT_TRUE(log.Contains("Invalid color buffer count for SetTargetBuffers")) << c.count;
        EXPECT_FALSE(camera->GetTargetBuffersSetExplicitly());
    }
}

TEST_F(CameraBindings, ScriptIndicesAreCheckedAgainstTheCamerasArrays)
{
    Camera* camera = MakeCamera("View");
    struct Case
    {
        int32_t length;
        const char* expectedStart;
    };
    struct CornerCase
    {
        int32_t length, eye;
        const char* expected;
    };
    // The eye value 2 is accepted here, although the eye matrices below refuse it. The array is
    // checked for at least four elements, and length -1 is reported as 0 elements instead of
    // raising a NullReferenceException. The value 9 fails the eye check with an array that is long
    // enough.
    const CornerCase corners[] = {
        {4, 2, "-2 -2"}, // view space looks down -z
        {3, 2, "ArgumentException 'The frustum-corner array needs at least 4 elements, it has 3'"},
        {-1, 2, "ArgumentException 'The frustum-corner array needs at least 4 elements, it has 0'"},
        {4, 9, "ArgumentException 'Invalid stereoscopic eye 9: use 0 (left) or 1 (right)'"},
    };
    for (const CornerCase& c : corners)
    {
        int32_t length = c.length, eye = c.eye;
        EXPECT_EQ(Text(Call("FrustumCorners", {M(camera), &length, &eye})), c.expected) << c.length << " " << c.eye;
    }
    // In this table the length field carries the eye index. Only 0 and 1 name an eye here, so 2 is
    // refused just like a negative value.
    const Case eyes[] = {
        {1, "1"},
        {2, "ArgumentException 'Invalid stereoscopic eye 2: use 0 (left) or 1 (right)'"},
        {-7, "ArgumentException 'Invalid stereoscopic eye -7: use 0 (left) or 1 (right)'"},
    };
    for (const Case& c : eyes)
    {
        int32_t eye = c.length;
        EXPECT_EQ(Text(Call("EyeMatrix", {M(camera), &eye})), c.expectedStart) << c.length;
    }
    MonoObject* managed = M(camera);
    DestroyObjectImmediate(camera);
    EXPECT_EQ(Text(Call("NonJittered", {managed})), "NullReferenceException ''") << "the injected entry's built exception";
}

TEST_F(CameraBindings, SetupCurrentWithNoCameraClearsTheCurrentCamera)
{
    Camera* camera = MakeCamera("View");
    // A current camera is set first, so that the null found afterwards can only come from the
    // script's call.
    GetCameraManager().SetCurrentCamera(camera);
    Call("SetupNone", {});
    EXPECT_EQ(GetCameraManager().GetCurrentCamera(), nullptr);
    EXPECT_EQ(GetCameraManager().GetCurrentCameraStack(), nullptr);
}

// A camera's scene crosses as its handle both ways; handle 0 names none.
TEST_F(CameraBindings, TheSceneCrossesAsItsHandle)
{
    Camera* a = MakeCamera("A");
    Camera* b = MakeCamera("B");
    SceneManager& manager = GetSceneManager();
    Scene* scene = manager.CreateScene();
    ASSERT_NE(scene, nullptr);
    // Handle 0 means no scene, so a scene that had this handle would make the checks below
    // meaningless.
    ASSERT_NE(scene->GetHandle(), 0);
    a->SetScene(scene);
    EXPECT_EQ(test::Unboxed<int32_t>(Call("SceneHandleOf", {M(a)})), scene->GetHandle());
    // The second camera takes over the scene of the first: once here while there is a scene, and
    // again below when there is none, which has to clear it.
    EXPECT_EQ(Text(Call("TakeSceneOf", {M(b), M(a)})), "returned");
    EXPECT_EQ(b->GetScene(), scene);
    a->SetScene(nullptr);
    EXPECT_EQ(test::Unboxed<int32_t>(Call("SceneHandleOf", {M(a)})), 0);
    EXPECT_EQ(Text(Call("TakeSceneOf", {M(b), M(a)})), "returned");
    EXPECT_EQ(b->GetScene(), nullptr);

    MonoObject* dead = M(b);
    DestroyObjectImmediate(b);
    EXPECT_EQ(Text(Call("TakeSceneOf", {dead, M(a)})), "System.NullReferenceException|");
    // By now the first camera has no scene and the second is destroyed, so neither refers to the
    // scene any more. Its level managers go before the scene itself is removed.
    scene->DestroyLevelManagers();
    manager.RemoveScene(scene);
}

// The order the camera's registration table follows, written out apart from the bindings.
const char kCameraTableOrder[] =
    "get_fieldOfView set_fieldOfView get_nearClipPlane set_nearClipPlane get_farClipPlane set_farClipPlane "
    "get_renderingPath set_renderingPath get_actualRenderingPath get_allowHDR set_allowHDR get_hdr "
    "set_hdr get_forceIntoRenderTexture set_forceIntoRenderTexture get_allowMSAA set_allowMSAA get_allowDynamicResolution "
    "set_allowDynamicResolution GetCameraBufferWarnings get_orthographicSize set_orthographicSize get_orthographic set_orthographic "
    "get_opaqueSortMode set_opaqueSortMode get_transparencySortMode set_transparencySortMode INTERNAL_get_transparencySortAxis INTERNAL_set_transparencySortAxis "
    "get_depth set_depth get_aspect set_aspect get_cullingMask set_cullingMask "
    "get_PreviewCullingLayer INTERNAL_get_scene INTERNAL_set_scene get_eventMask set_eventMask INTERNAL_get_backgroundColor "
    "INTERNAL_set_backgroundColor INTERNAL_get_rect INTERNAL_set_rect INTERNAL_get_pixelRect INTERNAL_set_pixelRect get_targetTexture "
    "set_targetTexture get_activeTexture SetTargetBuffersImpl SetTargetBuffersMRTImpl get_pixelWidth get_pixelHeight "
    "get_scaledPixelWidth get_scaledPixelHeight INTERNAL_get_cameraToWorldMatrix INTERNAL_get_worldToCameraMatrix INTERNAL_set_worldToCameraMatrix INTERNAL_CALL_ResetWorldToCameraMatrix "
    "INTERNAL_get_projectionMatrix INTERNAL_set_projectionMatrix INTERNAL_get_nonJitteredProjectionMatrix INTERNAL_set_nonJitteredProjectionMatrix get_useJitteredProjectionMatrixForTransparentRendering set_useJitteredProjectionMatrixForTransparentRendering "
    "INTERNAL_get_previousViewProjectionMatrix INTERNAL_CALL_ResetProjectionMatrix INTERNAL_CALL_ResetAspect INTERNAL_CALL_ResetFieldOfView INTERNAL_get_velocity get_clearFlags "
    "set_clearFlags get_stereoEnabled get_stereoSeparation set_stereoSeparation get_stereoConvergence set_stereoConvergence "
    "get_cameraType set_cameraType get_stereoMirrorMode set_stereoMirrorMode GetStereoViewMatrices INTERNAL_CALL_GetStereoViewMatrix "
    "get_stereoTargetEye set_stereoTargetEye get_areVRStereoViewMatricesWithinSingleCullTolerance INTERNAL_CALL_SetStereoViewMatrices INTERNAL_CALL_SetStereoViewMatrix ResetStereoViewMatrices "
    "GetStereoProjectionMatrices INTERNAL_CALL_GetStereoProjectionMatrix INTERNAL_CALL_SetStereoProjectionMatrix INTERNAL_CALL_SetStereoProjectionMatrices get_stereoActiveEye INTERNAL_CALL_CalculateFrustumCornersInternal "
    "ResetStereoProjectionMatrices ResetTransparencySortSettings get_targetDisplay set_targetDisplay INTERNAL_CALL_WorldToScreenPoint INTERNAL_CALL_WorldToViewportPoint "
    "INTERNAL_CALL_ViewportToWorldPoint INTERNAL_CALL_ScreenToWorldPoint INTERNAL_CALL_ScreenToViewportPoint INTERNAL_CALL_ViewportToScreenPoint INTERNAL_CALL_ViewportPointToRay INTERNAL_CALL_ScreenPointToRay "
    "get_main get_current get_allCameras get_allCamerasCount GetAllCameras Render "
    "RenderWithShader SetReplacementShader INTERNAL_CALL_ResetReplacementShader get_useOcclusionCulling set_useOcclusionCulling INTERNAL_get_cullingMatrix "
    "INTERNAL_set_cullingMatrix INTERNAL_CALL_ResetCullingMatrix RenderDontRestore SetupCurrent Internal_RenderToCubemapRT Internal_RenderToCubemapTexture "
    "get_layerCullDistances set_layerCullDistances get_layerCullSpherical set_layerCullSpherical CopyFrom get_depthTextureMode "
    "set_depthTextureMode get_clearStencilAfterLightingPass set_clearStencilAfterLightingPass IsFiltered AddCommandBuffer RemoveCommandBuffer "
    "RemoveCommandBuffers RemoveAllCommandBuffers GetCommandBuffers get_commandBufferCount INTERNAL_CALL_RaycastTry INTERNAL_CALL_RaycastTry2D "
    "INTERNAL_CALL_CalculateObliqueMatrix ";

TEST_F(CameraBindings, EveryDeclaredInternalCallIsRegisteredOnceInTableOrder)
{
    // The script returns the names of the internal calls declared on the managed class, one to a
    // line. They are the reference that the native registrations are compared with.
    std::vector<std::string> declared;
    std::istringstream lines(Text(Call("InternalCallNames", {})));
    for (std::string line; std::getline(lines, line);)
        declared.push_back(line);
    ASSERT_FALSE(declared.empty());

    // The "Camera" registrars: the table first, then the two injected-style stereo entries.
    std::vector<size_t> numbers;
    // The table is indexed from 0 while RecordCoreRegistrarNames counts registrars from 1, hence i
    // + 1. The registrars are found by their label, so this test does not depend on where they
    // stand in the table.
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        if (std::strcmp(GetCoreBindingRegistrars()[i].classes, "Camera") == 0)
            numbers.push_back(i + 1);
    ASSERT_EQ(numbers.size(), 2u);
    const std::vector<std::string> registered = test::RecordCoreRegistrarNames(numbers[0]);
    const std::vector<std::string> injected = test::RecordCoreRegistrarNames(numbers[1]);
    EXPECT_EQ(injected, (std::vector<std::string>{"MorixEngine.Camera::GetStereoNonJitteredProjectionMatrix_Injected",
                                                  "MorixEngine.Camera::CopyStereoDeviceProjectionMatrixToNonJittered"}));
    // Sorted copies are compared, so a name missing on either side shows up whatever its position.
    // The registered list itself keeps its order, which the walk below needs.
    std::vector<std::string> sortedDeclared = declared, sortedRegistered = registered;
    sortedRegistered.insert(sortedRegistered.end(), injected.begin(), injected.end());
    std::sort(sortedDeclared.begin(), sortedDeclared.end());
    std::sort(sortedRegistered.begin(), sortedRegistered.end());
    EXPECT_EQ(sortedDeclared, sortedRegistered);
    // Equal names are neighbours after sorting, so looking at adjacent pairs is enough to find a
    // duplicate.
    EXPECT_EQ(std::adjacent_find(sortedRegistered.begin(), sortedRegistered.end()), sortedRegistered.end()) << "a name registered twice";

    // Walks the written order and moves on in the registered list only on a match, so a written
    // name that is not registered is passed over. A registered name that is out of order or not
    // written down is never matched: next stops there, and the message names it.
    std::istringstream order(kCameraTableOrder);
    size_t next = 0;
    for (std::string name; order >> name && next < registered.size();)
        if (registered[next] == "MorixEngine.Camera::" + name)
            ++next;
    EXPECT_EQ(next, registered.size()) << "out of table order from " << (next < registered.size() ? registered[next] : std::string());
    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(registered.front(), "MorixEngine.Camera::get_fieldOfView");
}

// Rendering needs a graphics device, so this fixture installs a null device as both main and
// current device once the base set-up is done. Tear-down clears both before the base runs, as the
// device is a member and dies with the fixture.
class CameraBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        ObjectModelBindingTest::SetUp();
        SetMainGfxDevice(&m_Device);
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        ObjectModelBindingTest::TearDown();
    }
    // Unlike the helper of the other fixture, this one does not flush the manager: the tests here
    // pass their camera in directly and never look it up in the lists.
    Camera& MakeCamera(const char* name)
    {
        GameObject* gameObject = Make(name);
        return *static_cast<Camera*>(AddComponent(*gameObject, Camera::GetStaticTypeRecord()));
    }
    template<class... Arguments>
    static std::string Cameras(const char* method, Arguments... arguments)
    {
        return ScriptOf("CameraScripts", method, arguments...);
    }

    NullGfxDevice m_Device;
};

TEST_F(CameraBindingsTest, ANullCubeTextureIsRefusedBeforeTheCamera)
{
    Camera& camera = MakeCamera("Camera");
    MonoObject* managed = M(&camera);
    // Six set bits, one for each face of the cube: 1 + 2 + 4 + 8 + 16 + 32 = 63.
    int32_t allFaces = 63;
    // The first pass runs with the camera alive, and the second destroys its game object before
    // calling either method. The outcome has to be the same, which shows that the texture is
    // checked first.
    for (bool dead : {false, true})
    {
        if (dead)
            DestroyObjectImmediate(&camera.GetGameObject());
        for (const char* method : {"RenderToRenderTexture", "RenderToCubemap"})
        {
            SCOPED_TRACE(std::string(method) + (dead ? " dead camera" : " live camera"));
            test::LogCapture log;
            // RenderToCubemap takes the face mask as a third argument, so the two script methods
            // cannot share one call.
            const std::string outcome = std::string(method) == "RenderToCubemap" ? Cameras(method, managed, nullptr, &allFaces)
                                                                                   : Cameras(method, managed, nullptr);
            EXPECT_EQ(outcome, "returned False");
            ASSERT_EQ(log.Records().size(), 1u);
            EXPECT_EQ(log.Records()[0].message, "Cubemap must not be null");
            EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        }
    }
}

TEST_F(CameraBindingsTest, ALiveCameraRendersThroughItsOwnChecksAndADeadOneThrows)
{
    Camera& camera = MakeCamera("Camera");
    MonoObject* managed = M(&camera);
    // Made without being turned into a cubemap, so it gets past the null check and is refused by
    // the camera's own check of the texture.
    RenderTexture* flat = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    MonoObject* managedFlat = M(flat);
    {
        test::LogCapture log;
        EXPECT_EQ(Cameras("RenderToRenderTexture", managed, managedFlat), "returned False");
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "Render texture must be a cubemap");
    }
    DestroyObjectImmediate(&camera.GetGameObject());
    // The same texture that gave a logged refusal on the live camera now meets a dead one, and the
    // exception comes first. The trailing False shows that the script's result was never set to
    // true.
    EXPECT_EQ(Cameras("RenderToRenderTexture", managed, managedFlat), "System.NullReferenceException| False");
    // The test made this texture itself, so it also deletes it, after the last call that uses its
    // managed object.
    Object::Delete(flat);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

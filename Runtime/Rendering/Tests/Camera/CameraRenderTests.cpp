// A camera's cull and render without a GL device: the culling parameters it fills (layer
// distances), the order of its script messages and render events, the re-entry guards
// reached from native pre-render hooks and scene-cull callbacks, and the standalone render.
#include "Runtime/Rendering/Camera/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// These are the complete log texts. The tests compare them for equality, so a change of wording in
// the camera has to be repeated here.
constexpr const char* kRenderReentry =
    "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.";
constexpr const char* kInvalidAfterPreRender = "After executing OnPreRender callback Camera is no longer valid to render.";
constexpr const char* kRecursiveCull = "Recursive culling with the same camera is not possible.";

// What the planar or spherical layer test keeps of a small box at the point.
bool PassesLayerDistance(const NodeCullParameters& parameters, int layer, const Vector3f& point)
{
    const float distance = parameters.layerCullDistances[layer];
    if (parameters.layerCullMode == LayerCullMode::Planar)
    {
        // The far plane's normal points back at the camera. With the camera at the origin looking
        // along +z the normal is (0, 0, -1), and a layer distance of 20 is stored as 20: a point
        // at z = 19.9 gives 0.1 and is kept, one at 20.1 gives -0.1 and is dropped. Away from the
        // origin the stored value also includes the camera's position along the normal.
        const Vector3f& normal = parameters.cullingPlanes[NodeCullParameters::kFarPlaneIndex].normal;
        return Dot(normal, point) + distance >= 0.0f;
    }
    // Here the stored value is a plain radius around the centre, independent of the direction the
    // camera looks in.
    return Magnitude(point - parameters.sphericalCenter) <= distance;
}

// Collects script delegates, native hooks and render events in one shared list, so that a test can
// compare their order across the different mechanisms. Tests add their own entries to it from the
// callbacks they register.
class CameraRenderTest : public test::CameraTestWorld
{
protected:
    void SetUp() override
    {
        CameraTestWorld::SetUp();
        // The list is static and outlives a single test, so it has to be emptied before the next
        // one starts.
        s_Events.clear();
        m_Hooks.invokeCameraDelegate = [](CameraDelegateKind kind, Camera& camera) {
            // Indexed by the delegate kind, so the names must stay in the order of its values:
            // pre-cull, pre-render, post-render.
            static const char* const kNames[] = {"pre-cull delegate", "pre-render delegate", "post-render delegate"};
            s_Events.push_back(std::string(camera.GetGameObject().GetName()) + " " + kNames[kind]);
        };
        SetCameraScriptingHooks(&m_Hooks);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture and has to be withdrawn before
        // the fixture is destroyed.
        SetCameraScriptingHooks(nullptr);
        // Unregistering takes the same pair of function and data that was registered, which is why
        // both were stored.
        for (auto& [function, data] : m_PreRenderHooks)
            GetEngineCallbacks().cameraPreRender.Unregister(function, data);
        m_PreRenderHooks.clear();
        CameraTestWorld::TearDown();
    }

    // A native hook in the engine's camera pre-render list for the test's life.
    void AddPreRenderHook(std::function<void(Camera&)> hook)
    {
        // The address of the stored function is registered as callback data. A deque does not move
        // its existing elements on push_back, so earlier addresses stay valid when another hook is
        // added; a vector could reallocate and leave them dangling.
        m_PreRenderFunctions.push_back(std::move(hook));
        auto* stored = &m_PreRenderFunctions.back();
        // The callback list takes a plain function pointer, which a lambda without captures
        // converts to. The real hook, with its captures, travels through the data pointer.
        auto function = [](void* data, Camera* camera) { (*static_cast<std::function<void(Camera&)>*>(data))(*camera); };
        ASSERT_TRUE(GetEngineCallbacks().cameraPreRender.Register(function, stored));
        m_PreRenderHooks.emplace_back(function, stored);
    }

    // Static so that callbacks without captures, which have no fixture pointer, can still write to
    // it.
    static std::vector<std::string> s_Events;
    CameraScriptingHooks m_Hooks;
    std::deque<std::function<void(Camera&)>> m_PreRenderFunctions;
    std::vector<std::pair<void (*)(void*, Camera*), void*>> m_PreRenderHooks;
};
std::vector<std::string> CameraRenderTest::s_Events;

TEST_F(CameraRenderTest, PlanarLayerDistancesLieInFrontOfTheCameraAndSphericalOnesAreCopied)
{
    Camera& camera = MakeCamera("Camera");
    Transform& transform = *camera.GetGameObject().QueryTransform();
    // A position off the origin and a turned camera, so that a plane distance which ignored either
    // of them would fail the checks below.
    transform.SetPosition(Vector3f(3.0f, 1.0f, -7.0f));
    transform.SetRotation(Normalize(Quaternionf(0.0f, 0.3f, 0.0f, 1.0f)));
    camera.SetFarClipPlane(100.0f);
    float distances[kCameraLayerCount] = {};
    // Layer 5 has its own distance. The other layers stay at 0, which in planar mode means the far
    // clip distance of 100.
    distances[5] = 20.0f;
    camera.SetLayerCullDistances(distances);
    const Vector3f position = transform.GetPosition();
    const Vector3f forward = transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));

    NodeCullParameters planar;
    camera.CalculateCullingParameters(planar);
    EXPECT_EQ(planar.layerCullMode, LayerCullMode::Planar);
    EXPECT_EQ(planar.cullingMask, camera.GetCullingMask());
    EXPECT_EQ(planar.cullingPlaneCount, 6);
    struct Case
    {
        int layer;
        float along;
        bool kept;
    };
    // The points straddle each limit by 0.1 along the view direction: 19.9 and 20.1 for layer 5,
    // 99.9 and 100.1 for the layers without a distance of their own.
    for (const Case& c : {Case{5, 19.9f, true}, Case{5, 20.1f, false}, Case{0, 99.9f, true}, Case{0, 100.1f, false},
                          Case{31, 99.9f, true}, Case{31, 100.1f, false}})
        EXPECT_EQ(PassesLayerDistance(planar, c.layer, position + forward * c.along), c.kept) << "layer " << c.layer << " at " << c.along;

    camera.SetLayerCullSpherical(true);
    NodeCullParameters spherical;
    camera.CalculateCullingParameters(spherical);
    EXPECT_EQ(spherical.layerCullMode, LayerCullMode::Spherical);
    EXPECT_EQ(spherical.layerCullDistances[5], 20.0f);
    // Unlike planar mode, a 0 is not replaced by the far distance here, so code that reads
    // spherical distances has to handle 0 itself.
    EXPECT_EQ(spherical.layerCullDistances[0], 0.0f) << "copied as they are";
}

TEST_F(CameraRenderTest, ACullAndRenderSendTheMessagesAndEventsInOrder)
{
    Camera& camera = MakeCamera("Camera");
    // Registered in the order 20, 23, 24 but expected as 23, 24, 20, so the sequence has to come
    // from the points in the render where they fire and not from registration.
    for (int32_t event : {20, 23, 24})
        camera.AddRenderEventCallback([](Camera&, void* name) { s_Events.push_back(static_cast<const char*>(name)); },
                                      const_cast<char*>(event == 20 ? "event 20" : event == 23 ? "event 23" : "event 24"), event);
    AddPreRenderHook([](Camera& rendered) { s_Events.push_back(std::string(rendered.GetGameObject().GetName()) + " pre-render hook"); });
    RenderCameras(Manager(), 0, nullptr, &loop);
    // The native hook comes before the script's pre-render delegate, and the three render events
    // come after the post-render delegate.
    const std::vector<std::string> expected = {"Camera pre-cull delegate", "Camera pre-render hook", "Camera pre-render delegate",
                                               "Camera post-render delegate", "event 23", "event 24", "event 20"};
    EXPECT_EQ(s_Events, expected);
    EXPECT_EQ(loop.rendered, std::vector<std::string>{"Camera"});
}

TEST_F(CameraRenderTest, TheGIDebugViewDrawsOnceAfterEachCamerasPostRenderMessage)
{
    MakeCamera("First");
    MakeCamera("Second");
    GIDebugVisualisationHooks hooks;
    hooks.Render = [] { s_Events.push_back("GI debug render"); };
    SetGIDebugVisualisationHooks(&hooks);
    RenderCameras(Manager(), 0, nullptr, &loop);
    // The hooks are a local of this test, so the pointer is cleared before they go out of scope.
    SetGIDebugVisualisationHooks(nullptr);
    std::vector<std::string> seen;
    // Keeps the entries with "render" in their text, which drops the pre-cull delegates: this test
    // does not fix where the second camera's cull falls relative to the first one's render.
    for (const std::string& event : s_Events)
        if (event.find("render") != std::string::npos)
            seen.push_back(event);
    const std::vector<std::string> expected = {"First pre-render delegate",  "First post-render delegate",  "GI debug render",
                                               "Second pre-render delegate", "Second post-render delegate", "GI debug render"};
    EXPECT_EQ(seen, expected);
}

TEST_F(CameraRenderTest, RenderFlag0x40SkipsTheScriptMessagesButNotTheLoop)
{
    Camera& camera = MakeCamera("Camera");
    CullResults results;
    camera.Cull(results);
    // Culling sends the pre-cull message, so the list is emptied here to leave just what the
    // render itself would add.
    s_Events.clear();
    camera.RenderWithCallback(results, CameraGlobalShaderState(), nullptr, kRenderFlagNoScriptMessages | kRenderFlagSetRenderTarget, loop, nullptr);
    EXPECT_TRUE(s_Events.empty());
    EXPECT_EQ(loop.rendered.size(), 1u);
}

TEST_F(CameraRenderTest, RenderingACameraFromItsOwnPreRenderWarnsAndTheFirstRenderFinishes)
{
    Camera& camera = MakeCamera("Camera");
    int nested = 0;
    // The counter stops the recursion: if the inner render did get as far as the pre-render hooks,
    // the second call would return at once instead of nesting without end.
    AddPreRenderHook([&](Camera& rendered) {
        if (nested++ > 0)
            return;
        CullResults inner;
        // Culling again during the render is allowed. The log must hold a single record, the
        // render warning, so this call may not report anything.
        rendered.Cull(inner);
        rendered.RenderWithCallback(inner, CameraGlobalShaderState(), nullptr, kRenderFlagSetRenderTarget, loop, nullptr);
    });
    test::LogCapture log;
    RenderCameras(Manager(), 0, nullptr, &loop);
    const std::vector<test::CapturedRecord> records = log.Records();
    // Asserted, since the following lines read the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, kRenderReentry);
    EXPECT_EQ(records[0].type, kLogTypeWarning);
    EXPECT_EQ(records[0].instanceID, camera.GetInstanceID());
    EXPECT_EQ(loop.rendered, std::vector<std::string>{"Camera"}) << "the outer render still runs the loop";
    // The refused inner render must not disturb the guard in a way that leaves it set once the
    // outer one has finished.
    EXPECT_FALSE(camera.IsRendering());
}

TEST_F(CameraRenderTest, ACameraMadeInvalidBeforeItsRenderWarnsOnceAndRendersTheNextFrame)
{
    Camera& camera = MakeCamera("Camera");
    bool breakIt = true;
    AddPreRenderHook([&](Camera& rendered) {
        // A rectangle of zero width leaves the camera nothing to render to. It is set from the
        // hook, after the cull has already passed, so the camera has to test its validity again
        // after the pre-render callbacks.
        if (breakIt)
            rendered.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f));
    });
    {
        // The block ends this capture before the second one below starts, which keeps the messages
        // of the two frames apart.
        test::LogCapture log;
        RenderCameras(Manager(), 0, nullptr, &loop);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kInvalidAfterPreRender});
        EXPECT_TRUE(loop.rendered.empty());
        // The early exit has to release the guard too. Otherwise the next frame would be refused
        // as a render within a render.
        EXPECT_FALSE(camera.IsRendering()) << "the guard is cleared";
    }
    // The hook stays registered for the second frame, so it is switched off by the flag before the
    // valid rectangle is set.
    breakIt = false;
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    test::LogCapture log;
    RenderCameras(Manager(), 0, nullptr, &loop);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(loop.rendered, std::vector<std::string>{"Camera"});
}

TEST_F(CameraRenderTest, CullingACameraFromInsideItsOwnCullIsRefused)
{
    Camera& camera = MakeCamera("Camera");
    struct Nested
    {
        Camera* camera;
        int calls = 0;
        // Starts as true so that the final check proves something: it turns false only when the
        // inner call came back with results that were not culled.
        bool innerCulled = true;
    } nested{&camera};
    // The callback cannot capture, so the test's state is reached through the data pointer given
    // at registration.
    auto hook = [](void* data, const SceneCullOutput&, const NodeSource*) {
        Nested& state = *static_cast<Nested*>(data);
        if (state.calls++ > 0)
            return;
        CullResults inner;
        state.camera->Cull(inner);
        state.innerCulled = inner.isCulled;
    };
    ASSERT_TRUE(GetEngineCallbacks().sceneCulling.Register(hook, &nested));
    test::LogCapture log;
    CullResults results;
    camera.Cull(results);
    // Done before the assertion below, which may leave the test early: the list would then keep a
    // pointer to the local state.
    GetEngineCallbacks().sceneCulling.Unregister(hook, &nested);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, kRecursiveCull);
    // Recursive culling is logged as an error, while a render within a render is a warning.
    EXPECT_EQ(records[0].type, kLogTypeError);
    EXPECT_EQ(records[0].instanceID, camera.GetInstanceID());
    EXPECT_FALSE(nested.innerCulled);
    EXPECT_TRUE(results.isCulled) << "the outer cull completes";
    EXPECT_FALSE(camera.IsCulling());
}

TEST_F(CameraRenderTest, ADisabledCameraRendersStandaloneAndAStandaloneRenderInsideItIsIgnored)
{
    Camera& camera = MakeCamera("Camera");
    camera.SetEnabled(false);
    int calls = 0;
    AddPreRenderHook([&](Camera& rendered) {
        ++calls;
        // A nested standalone render is dropped silently, in contrast to RenderWithCallback, which
        // warns. It has to stop before the pre-render hooks, or the call count would go past 1.
        rendered.StandaloneRenderWithCallback(kRenderFlagNone, nullptr, nullptr, loop);
    });
    test::LogCapture log;
    camera.StandaloneRenderWithCallback(kRenderFlagNone, nullptr, nullptr, loop);
    EXPECT_EQ(loop.rendered, std::vector<std::string>{"Camera"});
    // The caller passed no flags; the standalone render adds this one itself before the loop sees
    // them.
    EXPECT_EQ(loop.flags, std::vector<int32_t>{kRenderFlagRenderDisabled});
    EXPECT_EQ(calls, 1) << "the nested request renders nothing";
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(camera.IsInStandaloneRender());
    EXPECT_EQ(s_Events.front(), "Camera pre-cull delegate") << "the pre-cull message does not stop a disabled camera";
}

TEST_F(CameraRenderTest, AReplacementShaderRenderSkipsTheMessages)
{
    Camera& camera = MakeCamera("Camera");
    Shader* shader =
        static_cast<Shader*>(ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    camera.StandaloneRenderWithCallback(kRenderFlagNone, shader, "RenderType", loop);
    // Deleted before the assertion, so that a failing check which leaves the test does not leave
    // the shader behind.
    Object::Delete(shader);
    ASSERT_EQ(loop.flags.size(), 1u);
    // The replacement shader makes the standalone render add the no-messages flag. That flag
    // covers the render but not the cull, so the pre-cull delegate is still sent.
    EXPECT_EQ(loop.flags[0], kRenderFlagRenderDisabled | kRenderFlagNoScriptMessages);
    EXPECT_EQ(s_Events, std::vector<std::string>{"Camera pre-cull delegate"});
}

// The null device with a viewport it keeps (it keeps the matrices already).
class ViewportKeepingDevice : public NullGfxDevice
{
public:
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() override { return m_Viewport; }

private:
    RectInt m_Viewport;
};

// A device for the standalone render's state saving.
class StandaloneStateTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // Swapped in after the base SetUp and taken out before the base TearDown, as the device is
        // a member of this fixture.
        m_Saved = GetMainGfxDevice();
        SetMainGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetMainGfxDevice(m_Saved);
        CameraRenderTest::TearDown();
    }
    ViewportKeepingDevice m_Device;
    GfxDevice* m_Saved = nullptr;
};

TEST_F(StandaloneStateTest, TheDeviceStateComesBackUnlessFlag0x10Asks)
{
    Camera& camera = MakeCamera("Camera");
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    // Differs from the 50 by 25 rectangle the camera sets for half of the 100 by 50 target, so a
    // restored viewport cannot be confused with the camera's own.
    const RectInt before(3, 4, 20, 10);
    Matrix4x4f projection;
    // A plain scale, which no camera projection here produces, for the same reason.
    projection.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    struct Case
    {
        CameraRenderFlags flags;
        bool restored;
    };
    for (const Case& c : {Case{kRenderFlagSetRenderTarget, true}, Case{kRenderFlagSetRenderTarget | kRenderFlagNoStateRestore, false}})
    {
        // Set again in each pass, because the pass without restoring leaves the camera's values on
        // the device.
        m_Device.SetViewport(before);
        m_Device.SetProjectionMatrix(projection);
        camera.StandaloneRenderWithCallback(c.flags, nullptr, nullptr, loop);
        // Comparing the result of == with the flag tests both directions: with
        // kRenderFlagNoStateRestore the old viewport must really be gone, not just be allowed to
        // change.
        EXPECT_EQ(m_Device.GetViewport() == before, c.restored) << "flags " << c.flags;
        EXPECT_EQ(m_Device.GetProjectionMatrix() == projection, c.restored) << "flags " << c.flags;
        if (!c.restored)
        {
            EXPECT_EQ(m_Device.GetViewport(), RectInt(0, 0, 50, 25)) << "as the camera's render left it";
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

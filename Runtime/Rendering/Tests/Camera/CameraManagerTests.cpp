// The camera manager: depth order with ties in enable order, the two lists, the pending
// changes of a pass, the current camera, the per-display walk with its three enabled tests,
// and the render-object list.
#include "Runtime/Rendering/Camera/CameraManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using NameList = std::vector<std::string>;

// Runs whole display passes and reads back the names that the base fixture's loop recorded. Tests
// that act in the middle of a pass do so from a cameraPreRender callback, which gets its state
// through the user-data pointer.
class CameraManagerTest : public test::CameraTestWorld
{
protected:
    void TearDown() override
    {
        // The registered callbacks point at locals of the test body, which are gone by now, so
        // they must be dropped before anything can call them again.
        GetEngineCallbacks().cameraPreRender.Clear();
        CameraTestWorld::TearDown();
    }
    // Returns the names rendered by this one pass, in order. Only the names are cleared first;
    // loop.flags keeps growing over several calls.
    NameList RenderDisplay(int display)
    {
        loop.rendered.clear();
        RenderCameras(Manager(), display, nullptr, &loop);
        return loop.rendered;
    }
};

TEST_F(CameraManagerTest, CamerasRenderInDepthOrderWithTiesInEnableOrder)
{
    // A is made first but has the greatest depth, so creation order alone would give A, B, C. B
    // and C tie at 0 and keep the order in which they were enabled.
    MakeCamera("A", 1.0f);
    MakeCamera("B", 0.0f);
    MakeCamera("C", 0.0f);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"B", "C", "A"}));
    EXPECT_EQ(RenderDisplay(0), (NameList{"B", "C", "A"}));
    EXPECT_EQ(loop.flags, (std::vector<int32_t>{4, 4, 4})) << "every frame render sets the target";
}

TEST_F(CameraManagerTest, ADepthChangeOfAnEnabledCameraReSortsIt)
{
    Camera& a = MakeCamera("A", 0.0f);
    MakeCamera("B", 1.0f);
    Camera& c = MakeCamera("C", 2.0f);
    // A moves from the front to between B at 1 and C at 2. The setter alone has to re-sort the
    // list, as nothing else is called before the check.
    a.SetDepth(1.5f);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"B", "A", "C"}));
    c.SetEnabled(false);
    // The depth is stored while C is out of the list and takes effect when it is enabled again: at
    // -1 it comes before B and A.
    c.SetDepth(-1.0f);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"B", "A"})) << "a disabled camera stays out";
    c.SetEnabled(true);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"C", "B", "A"}));
}

// Toggles cameras from inside the pass, as a script's OnPreRender would.
struct MidPassChanges
{
    Camera* enableOnFirst = nullptr;
    Camera* disableOnFirst = nullptr;
    Camera* toggleOnFirst = nullptr;
    // Counts callbacks over all passes, not per pass, so a second pass with the same object makes
    // no changes.
    int calls = 0;
};
void ChangeCamerasMidPass(void* userData, Camera*)
{
    MidPassChanges& changes = *static_cast<MidPassChanges*>(userData);
    // The callback runs for each rendered camera. The post-increment lets only the first call
    // through, so the changes happen once, while the first camera is rendering.
    if (changes.calls++ != 0)
        return;
    if (changes.enableOnFirst != nullptr)
        changes.enableOnFirst->SetEnabled(true);
    if (changes.disableOnFirst != nullptr)
        changes.disableOnFirst->SetEnabled(false);
    if (changes.toggleOnFirst != nullptr)
    {
        // Off and on again within one pass: the pending removal and addition have to cancel out,
        // leaving the camera listed once and still rendered in this pass.
        changes.toggleOnFirst->SetEnabled(false);
        changes.toggleOnFirst->SetEnabled(true);
    }
}

TEST_F(CameraManagerTest, ChangesDuringAPassWaitForItsEnd)
{
    MakeCamera("First", 0.0f);
    Camera& later = MakeCamera("Later", 5.0f);
    Camera& disabled = MakeCamera("Disabled", 2.0f);
    Camera& toggled = MakeCamera("Toggled", 3.0f);
    // Disabled before the pass starts, so enabling it from the callback is a real addition in the
    // middle of the pass.
    disabled.SetEnabled(false);
    // In field order: enable Disabled, disable Later, toggle Toggled. By depth the cameras are
    // First 0, Disabled 2, Toggled 3 and Later 5, so all three changes hit cameras whose turn has
    // not yet come.
    MidPassChanges changes{&disabled, &later, &toggled};
    ASSERT_TRUE(GetEngineCallbacks().cameraPreRender.Register(&ChangeCamerasMidPass, &changes));

    // Enabled mid-pass: not rendered this pass. Disabled mid-pass: skipped by the enabled test.
    EXPECT_EQ(RenderDisplay(0), (NameList{"First", "Toggled"}));
    EXPECT_FALSE(Manager().IsRendering());
    EXPECT_TRUE(Manager().GetPendingAdditions().empty());
    EXPECT_TRUE(Manager().GetPendingRemovals().empty());
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"First", "Disabled", "Toggled"}))
        << "the enabled one at its depth, the disabled one gone, the toggled one kept";
    // The next pass picks up the addition at depth 2, between First and Toggled. The callback is
    // still registered but its count is past zero, so nothing changes again.
    EXPECT_EQ(RenderDisplay(0), (NameList{"First", "Disabled", "Toggled"}));
}

// Shaders that drawing found failing wait in the repair queues; each camera's render takes them
// first, so that the next camera, and the next frame, draw with the repaired shaders. (Queued
// with no shader: the repair skips it, but empties the queues all the same.)
TEST_F(CameraManagerTest, EachCameraRenderFirstRepairsTheShadersDrawingFoundFailing)
{
    MakeCamera("First", 0.0f);
    MakeCamera("Second", 1.0f);
    struct Queues
    {
        // One entry per rendered camera: the number of shaders found in both queues when its
        // pre-render callback ran.
        std::vector<size_t> waitingAtPreRender;
    } queues;
    // The unary plus turns the lambda into a plain function pointer, which works only without
    // captures; the state therefore travels through userData.
    ASSERT_TRUE(GetEngineCallbacks().cameraPreRender.Register(
        +[](void* userData, Camera*) {
            // Whatever the repair left behind is taken and counted here, then one entry is put in
            // each queue for the next camera's render to find.
            dynamic_array<int32_t> waiting(kMemTempAlloc);
            TakeShadersQueuedForErrorShader(waiting);
            TakeShadersQueuedForRevalidation(waiting);
            static_cast<Queues*>(userData)->waitingAtPreRender.push_back(waiting.size());
            // This camera's draws find a shader failing.
            QueueShaderForErrorShader(nullptr);
            QueueShaderForRevalidation(nullptr);
        },
        &queues));
    // Seeds one entry so that the first camera has something to repair. Without the repair the
    // counts would be 1 for First and 2 for Second instead of 0 and 0.
    QueueShaderForRevalidation(nullptr);
    EXPECT_EQ(RenderDisplay(0), (NameList{"First", "Second"}));
    EXPECT_EQ(queues.waitingAtPreRender, (std::vector<size_t>{0, 0}));
    dynamic_array<int32_t> left(kMemTempAlloc);
    TakeShadersQueuedForErrorShader(left);
    TakeShadersQueuedForRevalidation(left);
    // Both takes add to the same array, so the 2 is one entry from each queue, put there by
    // Second's callback.
    EXPECT_EQ(left.size(), 2u) << "the last camera's failures wait for the next render";
}

TEST_F(CameraManagerTest, ACameraDestroyedDuringAPassLeavesTheLists)
{
    MakeCamera("First", 0.0f);
    Camera& doomed = MakeCamera("Doomed", 1.0f);
    struct Destroyer
    {
        GameObject* target;
        // The lambda cannot capture the fixture, so it reaches Forget through this pointer.
        CameraManagerTest* test;
    } destroyer{&doomed.GetGameObject(), this};
    ASSERT_TRUE(GetEngineCallbacks().cameraPreRender.Register(
        +[](void* userData, Camera*) {
            Destroyer& d = *static_cast<Destroyer*>(userData);
            // A null target means the object is already gone; later callbacks must not destroy it
            // twice.
            if (d.target == nullptr)
                return;
            // The fixture lets go of the object before it is destroyed, as the pointer is of no
            // use afterwards.
            d.test->Forget(d.target);
            DestroyObjectImmediate(d.target);
            d.target = nullptr;
        },
        &destroyer));
    // Doomed is destroyed while First renders, before its own turn, so the pass has to cope with
    // an entry whose camera no longer exists.
    EXPECT_EQ(RenderDisplay(0), (NameList{"First"}));
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"First"})) << "no stale ID stays listed";
}

TEST_F(CameraManagerTest, ADisplaysCamerasRenderOnlyOnThatDisplayWhileItIsActive)
{
    MakeCamera("Main", 0.0f);
    Camera& second = MakeCamera("Second", 1.0f);
    second.SetTargetDisplay(1);
    // Static because the query lambda has no captures. It is set again below since a static keeps
    // its value if the test runs more than once in a process.
    static bool s_DisplayOneActive = false;
    // Answers false for display 0 as well, yet Main still renders there: the main display does not
    // depend on this query.
    SetDisplayActiveQuery([](int display) { return display == 1 && s_DisplayOneActive; });
    s_DisplayOneActive = false;
    EXPECT_EQ(RenderDisplay(0), (NameList{"Main"}));
    EXPECT_EQ(RenderDisplay(1), (NameList{})) << "display 1 is not active";
    s_DisplayOneActive = true;
    EXPECT_EQ(RenderDisplay(1), (NameList{"Second"}));
    EXPECT_EQ(RenderDisplay(0), (NameList{"Main"}));

    dynamic_array<Camera*> collected(kMemTempAlloc);
    // A display of -1 stands for all displays, but the active test still applies: two cameras
    // while display 1 is active, only Main once it is not.
    CameraManager::CollectCamerasForDisplay(Manager().GetOnscreenCameras(), -1, collected);
    EXPECT_EQ(collected.size(), 2u);
    s_DisplayOneActive = false;
    collected.clear();
    CameraManager::CollectCamerasForDisplay(Manager().GetOnscreenCameras(), -1, collected);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(std::string(collected[0]->GetGameObject().GetName()), "Main");
}

TEST_F(CameraManagerTest, InvalidAndStereoCamerasRenderNothing)
{
    MakeCamera("Main", 0.0f);
    Camera& invalid = MakeCamera("Invalid", 1.0f);
    // The rectangle starts at x = 2, wholly to the right of the 0 to 1 range of the screen, so no
    // visible area is left.
    invalid.SetNormalizedViewportRect(Rectf(2.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(RenderDisplay(0), (NameList{"Main"})) << "culling refuses an invalid camera, so it is not rendered";
    screen.stereo = true;
    EXPECT_EQ(RenderDisplay(0), (NameList{})) << "stereo without an XR device";
    // The pass makes a camera current before it finds out that the camera cannot render.
    EXPECT_NE(Manager().GetCurrentCamera(), nullptr) << "still made current";
}

TEST_F(CameraManagerTest, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrent)
{
    Camera& a = MakeCamera("A", 0.0f);
    Camera& b = MakeCamera("B", 1.0f);
    Manager().SetCurrentCamera(&b);
    // B is current, so A leaving must not touch it. When B then leaves an empty list behind, the
    // current camera becomes null.
    a.SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), &b) << "another camera left";
    b.SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr) << "an empty list leaves none";
    a.SetEnabled(true);
    // Clears the current camera so that B's removal is tested with none current; the first listed
    // camera, A, has to fill the gap.
    Manager().SetCurrentCamera(nullptr);
    b.SetEnabled(true);
    b.SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), &a) << "with none current, the first becomes current";
    RenderDisplay(0);
    EXPECT_EQ(Manager().GetCurrentCamera(), &a) << "the last rendered stays current";
}

TEST_F(CameraManagerTest, OffscreenCamerasRenderWhateverTheirDisplay)
{
    // A render texture makes a camera off-screen; none can be made in this build, so only the
    // split by list is checked: an on-screen camera never renders in the off-screen pass.
    MakeCamera("Main", 0.0f);
    loop.rendered.clear();
    RenderOffscreenCameras(Manager(), &loop);
    EXPECT_TRUE(loop.rendered.empty());
    EXPECT_TRUE(Manager().GetOffscreenCameras().empty());
}

// Adds one to a counter of the test when it is destroyed, which shows when the cache deletes what
// it was given. The counter must outlive the renderer, as it is held by reference.
class CountedRenderer : public RendererCore
{
public:
    explicit CountedRenderer(int& destroyed) : m_Destroyed(destroyed) {}
    ~CountedRenderer() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

TEST_F(CameraManagerTest, EachCamerasOneFrameDrawsGoAfterItsRenderEvenWhenItDidNotRender)
{
    Camera& shown = MakeCamera("Shown", 0.0f);
    Camera& invalid = MakeCamera("Invalid", 1.0f);
    // A near plane of 0 makes a perspective camera invalid, so it is skipped by the pass, but its
    // one-frame draws still have to go.
    invalid.SetNearClipPlane(0.0f);
    CameraScopedSceneCache* cache = GetCameraScopedSceneCache();
    ASSERT_NE(cache, nullptr);
    int destroyed = 0;
    // The renderers are handed over and never deleted by the test; the count of 2 after the pass
    // shows that the cache destroyed them.
    cache->GetOrCreate(shown.GetInstanceID()).Add(new CountedRenderer(destroyed), AABB(), 0);
    cache->GetOrCreate(invalid.GetInstanceID()).Add(new CountedRenderer(destroyed), AABB(), 0);
    EXPECT_EQ(RenderDisplay(0), (NameList{"Shown"}));
    EXPECT_EQ(destroyed, 2);
    // Only the contents go: the camera's cache entry itself is still found, with size 0.
    EXPECT_EQ(cache->Find(shown.GetInstanceID())->size(), 0u);
}

TEST_F(CameraManagerTest, AspectsFollowTheScreenAndMotionVectorsAreAsked)
{
    Camera& camera = MakeCamera("Main", 0.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
    // An aspect of 6 at width 300 means a height of 50, so the starting aspect of 2 came from a
    // width of 100.
    screen.width = 300;
    Manager().UpdateCameraAspects();
    EXPECT_FLOAT_EQ(camera.GetAspect(), 6.0f);
    EXPECT_FALSE(Manager().AnyCameraUsesMotionVectors());
    // Two bits are set at once, so the query has to test the motion-vector bit and not compare the
    // whole mode.
    camera.SetDepthTextureMode(kDepthTextureModeMotionVectors | kDepthTextureModeDepth);
    EXPECT_TRUE(Manager().AnyCameraUsesMotionVectors());
    Matrix4x4f rendered;
    rendered.SetTranslate(Vector3f(0, 7, 0));
    camera.SetCurrentViewProjection(rendered);
    // One call on the manager moves the current matrix into the previous one for the cameras it
    // lists.
    Manager().UpdatePreviousViewProjections();
    EXPECT_EQ(camera.GetPreviousViewProjection(), rendered);
}

// At namespace scope so that the captureless hook can append to it. It is emptied before each
// pass, so each check sees one pass only.
std::vector<std::string> s_RenderObjectCalls;

TEST_F(CameraManagerTest, RenderObjectCallbacksMayLeaveTheListDuringThePass)
{
    Camera& a = MakeCamera("A");
    Camera& b = MakeCamera("B");
    Camera& c = MakeCamera("C");
    // The joiner refers to the same behaviour as nodeA. The list holds nodes, not behaviours, so A
    // may stand in it twice and is then called twice.
    BehaviourListNode nodeA(&a), nodeB(&b), nodeC(&c), joiner(&a);
    static BehaviourListNode* s_Joiner = nullptr;
    static BehaviourListNode* s_Leaver = nullptr;
    // Assigned here and not in the static's initialiser, so that a repeated run gets the addresses
    // of its own nodes.
    s_Joiner = &joiner;
    s_Leaver = &nodeC;
    static const CameraScriptingHooks hooks = {.callOnRenderObject = [](Behaviour& behaviour) {
        s_RenderObjectCalls.push_back(behaviour.GetGameObject().GetName());
        // A null leaver marks the change as done, so the joiner is added and C removed in the
        // first call only.
        if (s_Leaver != nullptr)
        {
            // The first call lets another behaviour join and the last one leave.
            GetCameraManager().AddRenderObjectNode(*s_Joiner);
            s_Leaver->RemoveFromList();
            s_Leaver = nullptr;
        }
    }};
    SetCameraScriptingHooks(&hooks);
    Manager().AddRenderObjectNode(nodeA);
    Manager().AddRenderObjectNode(nodeB);
    Manager().AddRenderObjectNode(nodeC);
    s_RenderObjectCalls.clear();
    Manager().InvokeOnRenderObjectCallbacks();
    // C was listed when the pass began but left before its turn, so it is not called; the joiner
    // came in during the pass and has to wait for the next one.
    EXPECT_EQ(s_RenderObjectCalls, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Manager().GetRenderObjectCount(), 3u) << "A, the joiner, B";
    s_RenderObjectCalls.clear();
    Manager().InvokeOnRenderObjectCallbacks();
    // The second A is the joiner's call. It comes before B because the joiner was added behind the
    // node being called, ahead of those still to come.
    EXPECT_EQ(s_RenderObjectCalls, (std::vector<std::string>{"A", "A", "B"}));
    SetCameraScriptingHooks(nullptr);
    // The nodes live in this function's frame, so the ones still listed are taken out before it
    // ends. nodeC already left in the first pass.
    nodeA.RemoveFromList();
    nodeB.RemoveFromList();
    joiner.RemoveFromList();
}

using PrepareSceneForCullingTest = test::RendererTestWorld;

// The preparation before any camera culls brings a moved renderer's record up to date.
TEST_F(PrepareSceneForCullingTest, BringsMovedRenderersUpToDate)
{
    MeshRenderer& renderer = MakeRenderer("moved", Vector3f(1.0f, 0.0f, 0.0f));
    PrepareSceneForCulling();
    // Row 0, column 3 holds the x translation, so the record shows the renderer's position of 1
    // and later 4.
    EXPECT_EQ(renderer.GetRenderData().worldMatrix.Get(0, 3), 1.0f);
    renderer.GetGameObject().QueryTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer.GetRenderData().worldMatrix.Get(0, 3), 1.0f) << "nothing moves the record before the preparation";
    PrepareSceneForCulling();
    EXPECT_EQ(renderer.GetRenderData().worldMatrix.Get(0, 3), 4.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

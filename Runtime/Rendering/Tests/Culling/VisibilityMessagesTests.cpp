// Renderer components culled through the camera's scene cull receive "OnBecameVisible",
// "OnWillRenderObject" and, at the end of a frame no camera saw them in, "OnBecameInvisible";
// handlers that disable and re-enable their renderer, or destroy another renderer at once,
// change the scene only after the loop and never reach a destroyed renderer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs camera culls over real renderer components and counts the messages that arrive on their
// game objects. Registration ties message handlers to the listener's type record; each handler
// bumps a counter and, for two of the messages, runs an action the test has installed. A test
// builds objects through the fixture, culls one or more times to stand for the cameras of a frame,
// then closes the frame with EndOfFrameVisibility. The actions change the scene while a cull is
// still walking it, and the tests then compare counters, node counts and handles. Visibility state
// lives in the shared scene, so teardown has to settle it for the next test.
class CullTestRenderer : public Renderer
{
public:
    explicit CullTestRenderer(MemoryLabel label) : Renderer(kRendererBillboard, label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Hears the three messages on its game object and runs the test's action on each.
class VisibilityListener : public Component
{
public:
    explicit VisibilityListener(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // As a script implementing "OnWillRenderObject" would answer.
    uint32_t GetSupportedMessages() override { return 1u << kOnWillRenderObjectMessage.messageIndex; }

    // The counters are never reset, so expectations later in a test are running totals over all
    // its culls.
    int willRender = 0;
    int becameVisible = 0;
    int becameInvisible = 0;
    // Empty unless a test sets it. The handlers test it before the call, because invoking an empty
    // std::function is an error.
    std::function<void()> onWillRender;
    std::function<void()> onBecameVisible;
};

// The cast is unchecked. It holds because the handlers using it are registered under
// VisibilityListener's own type record.
VisibilityListener& Listener(Object* object) { return *static_cast<VisibilityListener*>(object); }

void RegisterVisibilityTestClasses()
{
    // The address of the static record is the class's identity: the same pointer is registered
    // here, returned by GetTypeRecord and passed to AddComponent in MakeRenderer.
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&CullTestRenderer::s_TypeRecord, &Renderer::s_TypeRecord, "CullTestRenderer", 912491,
                                                       &ProduceObjectOfClass<CullTestRenderer>, sizeof(CullTestRenderer), false));
    TypeRegistrationDesc listener = test::MakeClassDesc(&VisibilityListener::s_TypeRecord, &Component::s_TypeRecord, "VisibilityListener",
                                                        912492, &ProduceObjectOfClass<VisibilityListener>, sizeof(VisibilityListener), false);
    // Set before RegisterType(listener) below, which is the call that hands the description over;
    // the handlers are registered from inside this callback.
    listener.initializeClass = [] {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(
            &VisibilityListener::s_TypeRecord, kOnWillRenderObjectMessage,
            [](Object* object, int, const MessageData&) {
                // The count rises before the action runs and the handler reads nothing from the
                // listener after it, so an action may change the scene freely without upsetting
                // the count.
                ++Listener(object).willRender;
                if (Listener(object).onWillRender)
                    Listener(object).onWillRender();
            },
            nullptr);
        table.RegisterHandler(
            &VisibilityListener::s_TypeRecord, kOnBecameVisibleMessage,
            [](Object* object, int, const MessageData&) {
                ++Listener(object).becameVisible;
                if (Listener(object).onBecameVisible)
                    Listener(object).onBecameVisible();
            },
            nullptr);
        table.RegisterHandler(
            &VisibilityListener::s_TypeRecord, kOnBecameInvisibleMessage,
            [](Object* object, int, const MessageData&) { ++Listener(object).becameInvisible; }, nullptr);
    };
    GetTypeRegistry().RegisterType(listener);
}
test::TestClassRegistration s_VisibilityTestClasses(&RegisterVisibilityTestClasses);

class VisibilityMessagesTest : public testing::Test
{
protected:
    // Destroying the game objects first takes the listeners with them, along with actions that
    // captured locals of the finished test body by reference. Only then are the scene's pending
    // changes applied and its visibility state run down.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject);
        if (RenderableScene* scene = GetRenderableScenePtr())
        {
            scene->ApplyPendingChanges();
            // Frames without cameras: every byte settles at 0.
            scene->EndOfFrameVisibility();
            scene->EndOfFrameVisibility();
        }
    }

    // Plain pointers without ownership. A renderer destroyed during a test leaves its pointer here
    // dangling, while the listener stays valid as long as the game object lives.
    struct Seen
    {
        GameObject* gameObject;
        CullTestRenderer* renderer;
        VisibilityListener* listener;
    };
    Seen MakeRenderer(const char* name)
    {
        GameObject* gameObject = CreateGameObject(name, nullptr, static_cast<const char*>(nullptr));
        // Recorded before the components are added, so TearDown also destroys the object when an
        // ASSERT leaves the test early.
        m_GameObjects.push_back(gameObject);
        // The listener goes on before the renderer, so the game object can already answer
        // "OnWillRenderObject" when the renderer is added.
        auto* listener = static_cast<VisibilityListener*>(AddComponent(*gameObject, &VisibilityListener::s_TypeRecord));
        auto* renderer = static_cast<CullTestRenderer*>(AddComponent(*gameObject, &CullTestRenderer::s_TypeRecord));
        return Seen{gameObject, renderer, listener};
    }

    // One camera's cull over the renderable scene; a culling mask of 0 sees nothing.
    static void Cull(uint32_t cullingMask)
    {
        // Results and cull data are local to one call, so what carries over from one cull to the
        // next is held by the scene. Two calls without EndOfFrameVisibility between them act as
        // two cameras in one frame.
        RenderableScene& scene = GetRenderableScene();
        scene.SyncBeforeRendering();
        CullResults results;
        results.parameters.Init(LodCameraParameters(), cullingMask, nullptr, 0);
        // Points into the same results object, which therefore has to stay in place until the cull
        // is done.
        results.parameters.sceneCullOutput = &results.sceneCullOutput;
        // The sources must be filled in before AllocateOutputLists, which takes them as its input.
        scene.GetNodeSources(results.parameters.sources);
        results.PrepareStaticOutput(nullptr);
        results.AllocateOutputLists(results.parameters.sources);
        CameraCullData cullData;
        CullSceneForCamera(results.parameters, cullData, results);
    }

    std::vector<GameObject*> m_GameObjects;
};

TEST_F(VisibilityMessagesTest, RenderersHearWhenTheyBecomeVisibleAndInvisible)
{
    ASSERT_NE(GetRenderableScenePtr(), nullptr);
    Seen a = MakeRenderer("A");
    ASSERT_TRUE(a.renderer->IsInScene());
    EXPECT_NE(GetRenderableScene().GetNode(a.renderer->GetSceneHandle()).GetFlagByte() & kSceneNodeWillRenderObject, 0);

    // Frame 1: two cameras see it.
    Cull(0xFFFFFFFFu);
    // The second cull of the same frame adds an "OnWillRenderObject" but no second
    // "OnBecameVisible": one is sent per camera, the other per change of visibility.
    Cull(0xFFFFFFFFu);
    EXPECT_EQ(a.listener->becameVisible, 1);
    EXPECT_EQ(a.listener->willRender, 2);
    GetRenderableScene().EndOfFrameVisibility();
    EXPECT_EQ(a.listener->becameInvisible, 0);

    // Frame 2: still seen, nothing new.
    Cull(0xFFFFFFFFu);
    GetRenderableScene().EndOfFrameVisibility();
    EXPECT_EQ(a.listener->becameVisible, 1);
    EXPECT_EQ(a.listener->becameInvisible, 0);

    // Frame 3: a camera that sees nothing.
    Cull(0);
    GetRenderableScene().EndOfFrameVisibility();
    EXPECT_EQ(a.listener->becameInvisible, 1);
    // Two culls in frame 1, one in frame 2 and none from the zero mask make 3.
    EXPECT_EQ(a.listener->willRender, 3);
}

TEST_F(VisibilityMessagesTest, AHandlerDisablingAndEnablingItsRendererKeepsOneNode)
{
    Seen a = MakeRenderer("Toggled");
    Seen b = MakeRenderer("Other");
    RenderableScene& scene = GetRenderableScene();
    const int32_t nodesBefore = scene.GetNodeCount();
    // No scene can have -1 nodes, so the comparison below also fails if the handler never ran.
    int32_t nodesInHandler = -1;
    a.listener->onWillRender = [&] {
        a.renderer->SetEnabled(false);
        a.renderer->SetEnabled(true);
        nodesInHandler = scene.GetNodeCount();
    };
    Cull(0xFFFFFFFFu);
    // The count is relative to nodesBefore and was taken inside the handler, which shows that
    // neither SetEnabled call added or removed a node during the loop.
    EXPECT_EQ(nodesInHandler, nodesBefore);
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore);
    EXPECT_EQ(b.listener->willRender, 1);

    scene.ApplyPendingChanges();
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore);
    ASSERT_TRUE(a.renderer->IsInScene());
    ASSERT_TRUE(b.renderer->IsInScene());
    int holding = 0;
    // Walks every node, since a lookup through the handle would not notice a second node holding
    // the same renderer.
    for (const RenderableSceneNode& node : scene.GetNodes())
        holding += node.renderer == static_cast<RendererCore*>(a.renderer) ? 1 : 0;
    EXPECT_EQ(holding, 1);
    EXPECT_EQ(scene.GetNode(a.renderer->GetSceneHandle()).renderer, static_cast<RendererCore*>(a.renderer));
    EXPECT_EQ(scene.GetNode(b.renderer->GetSceneHandle()).renderer, static_cast<RendererCore*>(b.renderer));
}

TEST_F(VisibilityMessagesTest, ARendererDestroyedByAnotherHandlerReceivesNothingMore)
{
    Seen a = MakeRenderer("Destroyer");
    Seen b = MakeRenderer("Victim");
    Seen c = MakeRenderer("Bystander");
    RenderableScene& scene = GetRenderableScene();
    const int32_t nodesBefore = scene.GetNodeCount();
    // A is seen first (lower node index): its handler destroys B's renderer at once.
    ASSERT_LT(a.renderer->GetSceneHandle(), b.renderer->GetSceneHandle());
    // Only B's renderer is destroyed, so its listener survives on the game object and its counters
    // can still be read.
    VisibilityListener* victim = b.listener;
    a.listener->onBecameVisible = [&] { DestroyObjectImmediate(b.renderer); };
    Cull(0xFFFFFFFFu);
    EXPECT_EQ(a.listener->becameVisible, 1);
    EXPECT_EQ(victim->becameVisible, 0);
    EXPECT_EQ(victim->willRender, 0);
    EXPECT_EQ(c.listener->becameVisible, 1);
    EXPECT_EQ(c.listener->willRender, 1);
    // The node goes with the next pending-change pass; nothing reads its renderer before.
    scene.EndOfFrameVisibility();
    // Exactly one node is gone. C's handle is looked up again afterwards, because removing a node
    // must leave the remaining handles pointing at their own renderers.
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore - 1);
    ASSERT_TRUE(c.renderer->IsInScene());
    EXPECT_EQ(scene.GetNode(c.renderer->GetSceneHandle()).renderer, static_cast<RendererCore*>(c.renderer));
}

TEST_F(VisibilityMessagesTest, ARendererDisabledByAnotherHandlerReceivesNothingMoreThisFrame)
{
    Seen a = MakeRenderer("Disabler");
    Seen b = MakeRenderer("Disabled");
    // The order is a precondition: were B's node visited first, B would have heard its messages
    // before A could disable it.
    ASSERT_LT(a.renderer->GetSceneHandle(), b.renderer->GetSceneHandle());
    a.listener->onBecameVisible = [&] { b.renderer->SetEnabled(false); };
    Cull(0xFFFFFFFFu);
    EXPECT_EQ(b.listener->becameVisible, 0);
    EXPECT_EQ(b.listener->willRender, 0);
    // The renderer counts as out of the scene at once, although the test has not applied pending
    // changes.
    EXPECT_FALSE(b.renderer->IsInScene());
    a.listener->onBecameVisible = nullptr;
    b.renderer->SetEnabled(true);
    // No end of frame lies between the two culls, so B's first message comes from this one, with
    // both counters going from 0 to 1.
    Cull(0xFFFFFFFFu);
    EXPECT_EQ(b.listener->becameVisible, 1);
    EXPECT_EQ(b.listener->willRender, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

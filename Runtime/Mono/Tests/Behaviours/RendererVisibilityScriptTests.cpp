// Scripts on a renderer's game object hear "OnBecameVisible", "OnWillRenderObject" and
// "OnBecameInvisible" from the cameras' scene culls and the end of each frame; a script that
// turns its renderer off and on, or destroys its game object, while the cull calls it leaves
// the renderable scene sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ScriptTestRenderer : public Renderer
{
public:
    explicit ScriptTestRenderer(MemoryLabel label) : Renderer(kRendererBillboard, label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

void RegisterScriptTestRenderer()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&ScriptTestRenderer::s_TypeRecord, &Renderer::s_TypeRecord, "ScriptTestRenderer", 938091,
                                                       &ProduceObjectOfClass<ScriptTestRenderer>, sizeof(ScriptTestRenderer), false));
}
test::TestClassRegistration s_ScriptTestRenderer(&RegisterScriptTestRenderer);

int32_t s_NodesAfterToggle = -1;

void HookToggleRenderer(MonoObject* behaviour)
{
    auto* native = behaviour != nullptr ? static_cast<MonoBehaviour*>(GetManagedObjectNativePointer(behaviour)) : nullptr;
    if (native == nullptr || native->GetGameObjectPtr() == nullptr)
        return;
    Renderer* renderer = (native->GetGameObjectPtr()->QueryComponent<ScriptTestRenderer>());
    if (renderer == nullptr)
        return;
    renderer->SetEnabled(false);
    renderer->SetEnabled(true);
    s_NodesAfterToggle = GetRenderableScene().GetNodeCount();
}

class RendererVisibilityScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterScriptHooks();
        static bool s_Registered = false;
        if (!s_Registered)
            RegisterInternalCall("RendererHooks::ToggleRenderer", reinterpret_cast<const void*>(&HookToggleRenderer));
        s_Registered = true;
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        for (InstanceID id : m_GameObjects)
            if (Object* object = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(object);
        RenderableScene& scene = GetRenderableScene();
        scene.ApplyPendingChanges();
        // Frames without cameras settle every visibility byte at 0.
        scene.EndOfFrameVisibility();
        scene.EndOfFrameVisibility();
        test::TakeScriptLog();
    }

    // A game object on the layer with the script (its label the object's name), then the renderer.
    ScriptTestRenderer* MakeRenderer(const char* name, const char* scriptClass, int layer = 0)
    {
        GameObject* gameObject = test::MakeHierarchyNode(name, nullptr);
        gameObject->SetLayer(layer);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        String error;
        auto* behaviour = static_cast<MonoBehaviour*>(
            AddComponent(*gameObject, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(test::ScriptClass(scriptClass)), &error));
        EXPECT_TRUE(behaviour != nullptr && behaviour->GetInstance() != nullptr) << scriptClass;
        if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        {
            MonoClassField* label = g_ScriptingRuntime.mono_class_get_field_from_name(behaviour->GetScriptClass(), "label");
            if (label != nullptr)
                g_ScriptingRuntime.mono_field_set_value(behaviour->GetInstance(), label, NewManagedString(name));
        }
        return static_cast<ScriptTestRenderer*>(AddComponent(*gameObject, &ScriptTestRenderer::s_TypeRecord));
    }

    // One camera's cull over the renderable scene; a culling mask of 0 sees nothing.
    static void Cull(uint32_t cullingMask)
    {
        RenderableScene& scene = GetRenderableScene();
        scene.SyncBeforeRendering();
        CullResults results;
        results.parameters.Init(LodCameraParameters(), cullingMask, nullptr, 0);
        results.parameters.sceneCullOutput = &results.sceneCullOutput;
        scene.GetNodeSources(results.parameters.sources);
        results.PrepareStaticOutput(nullptr);
        results.AllocateOutputLists(results.parameters.sources);
        CameraCullData cullData;
        CullSceneForCamera(results.parameters, cullData, results);
    }

    test::ScopedScriptingManager m_Scripting;
    std::vector<InstanceID> m_GameObjects;
};

// Seen by two cameras in a frame: one "OnBecameVisible", one "OnWillRenderObject" per camera;
// "OnBecameInvisible" only at the end of a frame no camera saw it in.
TEST_F(RendererVisibilityScriptTest, ScriptsHearVisibilityOverFramesAndCameras)
{
    MakeRenderer("A", "VisibilityRecorder");
    MakeRenderer("B", "VisibilityRecorder", 5);
    RenderableScene& scene = GetRenderableScene();

    Cull(0xFFFFFFFFu);
    Cull(~(1u << 5));
    // Became-visible comes from the cull output, before the "OnWillRenderObject" loop.
    EXPECT_EQ(test::TakeScriptLog(), "visible A visible B will A will B will A");
    scene.EndOfFrameVisibility();
    EXPECT_EQ(test::TakeScriptLog(), "");

    // Frame 2: only A is seen; B goes invisible at the frame's end.
    Cull(~(1u << 5));
    EXPECT_EQ(test::TakeScriptLog(), "will A");
    scene.EndOfFrameVisibility();
    EXPECT_EQ(test::TakeScriptLog(), "invisible B");

    // Frame 3: nothing is seen.
    Cull(0);
    scene.EndOfFrameVisibility();
    EXPECT_EQ(test::TakeScriptLog(), "invisible A");
    scene.EndOfFrameVisibility();
    EXPECT_EQ(test::TakeScriptLog(), "");
}

// Off and on inside "OnWillRenderObject": the scene's arrays stay as they are during the loop
// and the renderer keeps exactly one node after the pending changes.
TEST_F(RendererVisibilityScriptTest, AScriptTogglingItsRendererKeepsOneNode)
{
    ScriptTestRenderer* toggled = MakeRenderer("T", "RendererToggler");
    ScriptTestRenderer* other = MakeRenderer("O", "VisibilityRecorder");
    RenderableScene& scene = GetRenderableScene();
    const int32_t nodesBefore = scene.GetNodeCount();
    s_NodesAfterToggle = -1;
    Cull(0xFFFFFFFFu);
    EXPECT_EQ(test::TakeScriptLog(), "visible O toggle T will O");
    EXPECT_EQ(s_NodesAfterToggle, nodesBefore);
    scene.ApplyPendingChanges();
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore);
    ASSERT_TRUE(toggled->IsInScene());
    int holding = 0;
    for (const RenderableSceneNode& node : scene.GetNodes())
        holding += node.renderer == static_cast<RendererCore*>(toggled) ? 1 : 0;
    EXPECT_EQ(holding, 1);
    EXPECT_EQ(scene.GetNode(other->GetSceneHandle()).renderer, static_cast<RendererCore*>(other));

    // The next frame's cull still reaches both; the re-added node is now the last.
    scene.EndOfFrameVisibility();
    Cull(0xFFFFFFFFu);
    EXPECT_EQ(test::TakeScriptLog(), "will O toggle T");
}

// A script destroying its own game object in "OnBecameVisible": no later message of the cull
// or of the frame's end reaches it, and the others are called as usual.
TEST_F(RendererVisibilityScriptTest, AScriptDestroyingItsGameObjectWhenSeenGetsNothingMore)
{
    MakeRenderer("D", "VisibleDestroyer");
    ScriptTestRenderer* kept = MakeRenderer("K", "VisibilityRecorder");
    RenderableScene& scene = GetRenderableScene();
    const int32_t nodesBefore = scene.GetNodeCount();
    const InstanceID doomed = m_GameObjects[0];
    Cull(0xFFFFFFFFu);
    // A visible renderer leaving the scene says "OnBecameInvisible" while its game object goes.
    EXPECT_EQ(test::TakeScriptLog(), "destroy D invisible D visible K will K");
    EXPECT_EQ(FindInInstanceIDMap(doomed, false), nullptr);
    scene.EndOfFrameVisibility();
    Cull(0);
    scene.EndOfFrameVisibility();
    EXPECT_EQ(test::TakeScriptLog(), "invisible K");
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore - 1);
    ASSERT_TRUE(kept->IsInScene());
    EXPECT_EQ(scene.GetNode(kept->GetSceneHandle()).renderer, static_cast<RendererCore*>(kept));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

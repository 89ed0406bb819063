// The per-render loop state: its references (the last holder frees it, on any thread, and with
// it its reference on the cull data), the camera values it copies and the lists it builds from
// the cull data's main queue.
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"

#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the loop state directly, without rendering a camera. Creating a state stores it in the
// loop's slot and takes a reference on the cull data, if there is any; releasing the slot empties
// it, and the state goes with its last reference. PrepareBuiltinLoopCamera copies the camera
// values in, and BuildBuiltinLoopLists divides the materials of the main queue's nodes into opaque
// and transparent. The loop is destroyed last, since the state points back into it.
TEST(BuiltinLoopState, LastHolderFreesTheStateAndItsCullDataReference)
{
    BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();
    CullRenderData* cullData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    EXPECT_EQ(loop->state, state);
    EXPECT_EQ(state->owner, &loop->state);
    EXPECT_EQ(state->mainQueue, &cullData->mainQueue);
    // One reference comes from the creation above and one is taken by the state.
    EXPECT_EQ(cullData->refCount.load(), 2);

    state->AddRef(); // a job keeps it
    // The slot is emptied although the state lives on: the job's reference keeps it, and with it
    // the hold on the cull data, so the count stays at 2.
    ReleaseBuiltinLoopState(loop->state);
    EXPECT_EQ(loop->state, nullptr);
    EXPECT_EQ(cullData->refCount.load(), 2);
    std::thread job([state] { ReleaseBuiltinLoopStateReference(state); });
    // The count may be checked only once the job has ended, as the last release happens on its
    // thread.
    job.join();
    EXPECT_EQ(cullData->refCount.load(), 1);
    cullData->Release();

    // A loop destroyed with a state still in its slot releases it.
    CreateBuiltinLoopState(nullptr, nullptr, *loop);
    BuiltinRenderLoop::Destroy(loop);
}

TEST(BuiltinLoopState, CameraValuesAndSortModeFromTheCameraOrTheSettings)
{
    BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();
    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, nullptr, *loop);
    BuiltinLoopCameraInputs camera;
    camera.worldToCamera.SetIdentity();
    camera.worldToCamera.Get(0, 3) = 4.0f;
    camera.position = Vector3f(1, 2, 3);
    camera.targetRect = Rectf(0, 0, 64, 32);
    camera.cameraType = 2;
    camera.targetKind = 3;
    camera.orthographic = true;
    camera.sortMode = kTransparencySortCustomAxis;
    camera.sortAxis = Vector3f(0, 1, 0);
    camera.settingsSortAxis = Vector3f(1, 0, 0);

    // The two flags are the callback-node suppression and the replacement shader, in that order.
    PrepareBuiltinLoopCamera(*state, camera, true, false);
    EXPECT_EQ(state->worldToCamera.Get(0, 3), 4.0f);
    EXPECT_EQ(state->cameraPosition, Vector3f(1, 2, 3));
    EXPECT_EQ(state->targetRect.width, 64.0f);
    EXPECT_EQ(state->cameraType, 2);
    EXPECT_EQ(state->targetKind, 3);
    EXPECT_TRUE(state->suppressCallbackNodes);
    EXPECT_FALSE(state->hasReplacementShader);
    EXPECT_EQ(state->sortMode, kTransparencySortOrthographic); // the settings' 0, orthographic
    EXPECT_EQ(state->sortAxis, Vector3f(1, 0, 0));

    // Once the camera stops following the settings, its own custom axis wins, even though it is
    // still orthographic.
    camera.followsSettings = false;
    PrepareBuiltinLoopCamera(*state, camera, false, true);
    EXPECT_EQ(state->sortMode, kTransparencySortCustomAxis);
    EXPECT_EQ(state->sortAxis, Vector3f(0, 1, 0));
    EXPECT_TRUE(state->hasReplacementShader);
    BuiltinRenderLoop::Destroy(loop);
}

TEST(BuiltinLoopState, ListsComeFromTheCullDataMainQueue)
{
    test::LoopTestScene scene;
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();
    CullRenderData* cullData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
    {
        RenderNodeMaterial* slots = static_cast<RenderNodeMaterial*>(AllocateWithLabel(
            sizeof(RenderNodeMaterial) * 2, alignof(RenderNodeMaterial), kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        RenderNode node;
        node.materialCount = 2;
        node.materials = slots;
        for (int i = 0; i < 2; ++i)
        {
            // Both slots name the same material, so each takes a reference of its own. Only the
            // queue value tells them apart, 3000 against -1, and that puts one into each list.
            material->AddReference();
            slots[i] = RenderNodeMaterial{material, i == 0 ? 3000 : -1};
        }
        cullData->mainQueue.GetNodes().push_back(node);
        BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
        BuildBuiltinLoopLists(*state, {}, nullptr, 0);
        EXPECT_EQ(state->opaque.size(), 1u);
        EXPECT_EQ(state->transparent.size(), 1u);
        // The queue's copy of the node still points at the slots, so the state and the cull data
        // go before that memory is freed.
        ReleaseBuiltinLoopState(loop->state);
        cullData->Release();
        FreeWithLabel(slots, kMemTempAlloc);
    }
    BuiltinRenderLoop::Destroy(loop);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

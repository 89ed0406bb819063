/*
 * Manages the lifetime of the record shared by one camera render, and fills it.
 * CreateBuiltinLoopState puts a record with one reference into the loop's slot,
 * PrepareBuiltinLoopCamera copies the camera values, and BuildBuiltinLoopLists then builds the
 * draw lists with sort parameters taken from those values, so these must run in that order.
 * ReleaseBuiltinLoopState empties the slot, while holders of further references keep the record
 * alive until the last one lets go.
 */
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/Rendering/Culling/CullResults.h"

namespace morix
{
BuiltinRenderLoop* BuiltinRenderLoop::Create() { return MORIX_NEW(BuiltinRenderLoop, kMemRenderer); }

void BuiltinRenderLoop::Destroy(BuiltinRenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // Comes before the delete because the slot being cleared is a member of loop.
    if (loop->state != nullptr)
        ReleaseBuiltinLoopState(loop->state);
    MORIX_DELETE(loop, kMemRenderer);
}

LoopSortParameters BuiltinLoopState::GetSortParameters() const
{
    LoopSortParameters sort;
    sort.worldToCamera = worldToCamera;
    sort.cameraPosition = cameraPosition;
    sort.sortAxis = sortAxis;
    sort.sortMode = sortMode;
    return sort;
}

void BuiltinLoopState::Destroy()
{
    if (cullData != nullptr)
    {
        cullData->Release();
        cullData = nullptr;
    }
    // Both queues are members of the cull data, so their pointers are dropped along with its
    // reference.
    mainQueue = nullptr;
    secondQueue = nullptr;
    opaque.ReleaseStorage();
    transparent.ReleaseStorage();
}

BuiltinLoopState* CreateBuiltinLoopState(Camera* camera, CullRenderData* cullData, BuiltinRenderLoop& loop)
{
    BuiltinLoopState* state = MORIX_NEW(BuiltinLoopState, kMemTempJobAlloc);
    state->camera = camera;
    if (cullData != nullptr)
    {
        cullData->AddRef();
        state->cullData = cullData;
        state->mainQueue = &cullData->mainQueue;
        state->secondQueue = &cullData->secondQueue;
    }
    state->owner = &loop.state;
    loop.state = state;
    return state;
}

void ReleaseBuiltinLoopStateReference(BuiltinLoopState* state)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder. The acq_rel
    // order makes the other holders' writes visible before the teardown.
    if (state == nullptr || state->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    state->Destroy();
    MORIX_DELETE(state, kMemTempJobAlloc);
}

void ReleaseBuiltinLoopState(BuiltinLoopState*& slot)
{
    ReleaseGrabPassTextures();
    BuiltinLoopState* state = slot;
    // Emptied before the reference is dropped, so the slot is not left pointing at a freed state.
    slot = nullptr;
    ReleaseBuiltinLoopStateReference(state);
}

void PrepareBuiltinLoopCamera(BuiltinLoopState& state, const BuiltinLoopCameraInputs& camera, bool suppressCallbackNodes,
                              bool hasReplacement)
{
    state.worldToCamera = camera.worldToCamera;
    state.cameraPosition = camera.position;
    state.targetRect = camera.targetRect;
    state.cameraType = camera.cameraType;
    const TransparencySortMode mode = camera.followsSettings ? camera.settingsSortMode : camera.sortMode;
    state.sortAxis = camera.followsSettings ? camera.settingsSortAxis : camera.sortAxis;
    // The orthographic flag is applied to the mode already picked between project and camera, and
    // the resolved result is what gets stored.
    state.sortMode = ResolveTransparencySortMode(mode, camera.orthographic);
    state.targetKind = camera.targetKind;
    state.suppressCallbackNodes = suppressCallbackNodes;
    state.hasReplacementShader = hasReplacement;
}

void BuildBuiltinLoopLists(BuiltinLoopState& state, const LoopReplacement& replacement, const LoopSortingGroupEntry* groups,
                           int32_t groupCount)
{
    state.opaque.clear();
    state.transparent.clear();
    if (state.mainQueue == nullptr)
        return;
    BuildLoopDrawLists(*state.mainQueue, state.GetSortParameters(), replacement, groups, groupCount, state.opaque, state.transparent);
}
} // namespace morix

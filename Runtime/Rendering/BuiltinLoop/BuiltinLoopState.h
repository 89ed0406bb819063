#pragma once
// BuiltinRenderLoop and BuiltinLoopState: the built-in loop's object of one camera and the
// record of one render of that camera that every pass and every job scheduled from it reads.
// A state lives in job-temporary memory and is reference-counted: each job or pass record
// that keeps it adds a reference, and the last release, on whichever thread it runs, drops
// the state's reference on the cull data and frees it. The state holds the camera values the
// passes need (copied when the render starts), the cull data's node queues and the opaque and
// transparent draw lists built once per render.
//
//     BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();           // with the camera
//     BuiltinLoopState* state = CreateBuiltinLoopState(&camera, cullData, *loop);
//     PrepareBuiltinLoopCamera(*state, inputs, suppressCallbackNodes, hasReplacement);
//     BuildBuiltinLoopLists(*state, replacement, groups, groupCount);
//     ...                                                              // passes and jobs
//     ReleaseBuiltinLoopState(loop->state);                            // after the render
//
// Threads: made, prepared and filled on the main thread; read-only afterwards, on any thread;
// the reference count is atomic.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Rendering/BuiltinLoop/ImageFilters.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

namespace morix
{
class Camera;
class CameraShadowMapCache;
class RenderNodeQueue;
struct CullResults;
struct BuiltinLoopCamera;
struct BuiltinLoopState;
struct CullRenderData;

class BuiltinRenderLoop
{
public:
    static BuiltinRenderLoop* Create();
    static void Destroy(BuiltinRenderLoop* loop);

    // Null until the first render; the camera releases it after each.
    BuiltinLoopState* state = nullptr;
    // The camera's image filters of the two stages.
    ImageFilters imageFilters;
};

struct alignas(16) BuiltinLoopState
{
    MemoryLabel memoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> refCount{1};
    Camera* camera = nullptr;
    // The camera's value while a render through the loop runs; null otherwise.
    const BuiltinLoopCamera* loopCamera = nullptr;
    CameraShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf targetRect;
    Vector3f cameraPosition;
    Vector3f sortAxis;
    TransparencySortMode sortMode = kTransparencySortPerspective;
    int32_t cameraType = 0;
    // The camera manager's current target kind; 3 keeps light scissors unshifted.
    int32_t targetKind = 0;
    bool suppressCallbackNodes = false;
    bool hasReplacementShader = false;
    CullRenderData* cullData = nullptr;
    // The cull the render comes from, while the camera renders (shadow maps prepare their
    // casters from it); null when the loop is driven without one.
    CullResults* cullResults = nullptr;
    RenderNodeQueue* mainQueue = nullptr;
    RenderNodeQueue* secondQueue = nullptr;
    dynamic_array<LoopDrawItem> opaque{kMemTempJobAlloc};
    dynamic_array<LoopDrawItem> transparent{kMemTempJobAlloc};
    // The loop field that holds this state.
    BuiltinLoopState** owner = nullptr;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    LoopSortParameters GetSortParameters() const;
    void ComputeSortKeys(const Vector3f& position, float bias, float& sortKeyOut, float& depthOut) const
    {
        GetSortParameters().ComputeSortKeys(position, bias, sortKeyOut, depthOut);
    }
    // The last reference's work: the cull data reference and the lists.
    void Destroy();
};

// A new state in the loop's slot (the previous one is the camera's to release), holding one
// reference on the cull data (may be null: no nodes).
BuiltinLoopState* CreateBuiltinLoopState(Camera* camera, CullRenderData* cullData, BuiltinRenderLoop& loop);
// Returns the grab textures of the render to the pool, drops the slot's reference and clears
// the slot.
void ReleaseBuiltinLoopState(BuiltinLoopState*& slot);
// Drops one reference a job or pass took.
void ReleaseBuiltinLoopStateReference(BuiltinLoopState* state);

// The camera values a render copies, as the camera side gives them.
struct BuiltinLoopCameraInputs
{
    Matrix4x4f worldToCamera;
    Vector3f position;
    Rectf targetRect;
    int32_t cameraType = 0;
    bool orthographic = false;
    // The camera's own sort mode and axis, or (followsSettings) the project's.
    bool followsSettings = true;
    TransparencySortMode sortMode = kTransparencySortDefault;
    Vector3f sortAxis = Vector3f(0, 0, 1);
    TransparencySortMode settingsSortMode = kTransparencySortDefault;
    Vector3f settingsSortAxis = Vector3f(0, 0, 1);
    int32_t targetKind = 0;
};
void PrepareBuiltinLoopCamera(BuiltinLoopState& state, const BuiltinLoopCameraInputs& camera, bool suppressCallbackNodes,
                              bool hasReplacement);
// The opaque and transparent lists from the main queue of the cull data.
void BuildBuiltinLoopLists(BuiltinLoopState& state, const LoopReplacement& replacement, const LoopSortingGroupEntry* groups,
                           int32_t groupCount);
} // namespace morix

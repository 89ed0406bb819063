#pragma once
// The deferred shading path's shared records and rules: the per-run record its jobs and the
// render thread share (DeferredShadingData), the record every job of one of its passes gets
// (PassJobContext), the opaque order (DeferredItemLess), the sort and classification jobs, the
// G-buffer stencil value, the cut of the items into G-buffer ranges and the shadow fade vector.
//
// Classification decides for each sorted item: no deferred sub-shader, or per-object lighting
// the G-buffer cannot carry (shadowmask data on a device that binds at most four targets, or a
// lightmapped or probe-lit object under a mixed main light of bake kind 1) hands it back to the
// forward path as a leftover; the others stay in the G-buffer and their layers get the light
// layers' stencil bits. Receivers within the shadow distance grow the shadow-receiver box.
//
//     DeferredShadingData* data = CreateDeferredShadingData(state, opaque, leftovers, flags);
//     ScheduleDeferredSortAndClassify(*data, *classify, distanceSort, excludedLayers);  // jobs
//     ...                                                  // wait for data->classifyJob
//     ReleaseDeferredShadingData(data);                    // last holder frees it
//
// Threads: made on the main thread; the sort and classification jobs write the items, flags,
// leftovers, bounds and layer table, which the main thread reads after waiting for them; the
// G-buffer jobs read them only. Reference counts are atomic; the last holder frees on any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"

namespace morix
{
class GfxDevice;
class Material;
class RenderNodeQueue;
class RenderTexture;
class SharedLightmapSettingsData;
struct BuiltinLoopState;
struct LightmapTable;
struct DeviceStencilState;
struct RenderNode;
struct VisibleLightList;

enum GfxThreadingMode : int32_t;
enum NodeLightingMode : int32_t;
enum TempRenderTextureRequestFlags : uint32_t;

enum DeferredShadingFlags : uint8_t
{
    kDeferredShadingReflections = 1 << 0,
    kDeferredShadingDynamicBatching = 1 << 1,
};

// An item's fallback byte: bit 0 drawn by the forward path instead of the G-buffer.
constexpr uint8_t kDeferredItemForwardFallback = 1;

enum DeferredShadowmaskMode : int32_t
{
    kDeferredShadowmaskNone = 0,
    // The G-buffer has a fifth target for shadowmask data.
    kDeferredShadowmaskTarget = 1,
    // Shadowmask data is needed but the device binds at most four targets.
    kDeferredShadowmaskForward = 2,
};

struct alignas(16) DeferredShadingData final : GfxSharedObject
{
    DeferredShadingData();
    ~DeferredShadingData() override;

    // One reference, dropped by the destructor.
    BuiltinLoopState* state = nullptr;
    // A copy of the opaque list, sorted in place by the sort job.
    dynamic_array<LoopDrawItem> items{kMemTempJobAlloc};
    // kDeferredItemForwardFallback per item, in item order.
    dynamic_array<uint8_t> fallbackFlags{kMemTempJobAlloc};
    ShadowReceiverBounds receiverBounds = ShadowReceiverBounds::Empty();
    // A fallback item, or one without a deferred sub-shader, receives shadows in range.
    bool forwardReceivers = false;
    // The loop's list, filled by the classification job; null leaves the items uncounted.
    dynamic_array<LoopDrawItem>* leftovers = nullptr;
    // 0 to n-1: the order the classification and the G-buffer jobs visit the items in.
    dynamic_array<int32_t> itemOrder{kMemTempJobAlloc};
    LightLayerStencilMap layers;
    // One reference on the lightmap data the G-buffer jobs draw with, dropped by the destructor.
    SharedLightmapSettingsData* lightmapData = nullptr;
    // The loop's lightmap table the G-buffer jobs read (filled on the main thread before them);
    // null without lightmap settings.
    const LightmapTable* lightmapTable = nullptr;
    Vector4f lightmapDecode = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector4f realtimeLightmapDecode = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    ProbeSamplingContext probes;
    uint8_t flags = 0;
    // The sort job and the classification job after it (empty once waited for).
    JobGroupHandle sortJob;
    JobGroupHandle classifyJob;
    // What the jobs read.
    bool distanceSort = false;
    int32_t lightExcludedLayers = 0;

    void AddRef() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
};

// A job's record of one pass: its own pass-context copy (first flag cleared), a reference on
// the loop state dropped once the device has run its body, and the range it draws.
struct PassJobContext final : GraphicsJobContext
{
    // Copies context with its state word cleared; takes a reference on state (may be null).
    PassJobContext(const ShaderPassContext& context, BuiltinLoopState* state);
    ~PassJobContext() override;
    // Drops the loop-state reference (the device calls it after the body).
    void Finish() override;

    ShaderPassContext passContext{kMemTempJobAlloc};
    BuiltinLoopState* state = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t shadowmaskMode = kDeferredShadowmaskNone;
    bool mainLightBakeKindMixed = false;
    uint32_t firstItem = 0;
    uint32_t endItem = 0;
};

// A new record (label "TempJobAlloc") over a copy of opaque, the item order 0 to n-1, empty
// bounds and flags; takes a reference on state.
DeferredShadingData* CreateDeferredShadingData(BuiltinLoopState* state, const dynamic_array<LoopDrawItem>& opaque,
                                               dynamic_array<LoopDrawItem>* leftovers, DeferredShadingFlags flags);
// Drops one reference through the device when there is one (so that the render thread may
// still read it), else directly.
void ReleaseDeferredShadingData(DeferredShadingData* data, GfxDevice* device);
PassJobContext* CreatePassJobContext(const ShaderPassContext& context, BuiltinLoopState* state);
void ReleasePassJobContext(PassJobContext* context, GfxDevice* device);

// Dynamic batching of the G-buffer draws: the build settings allow it and the device does not
// record graphics jobs (threading modes 3 and 4).
bool DeferredDynamicBatchingAllowed(bool buildEnablesDynamicBatching, GfxThreadingMode threadingMode);
// Distance buckets: opaque sort mode 1, or 0 on a device without hidden-surface removal.
bool DeferredDistanceSort(int32_t opaqueSortMode, bool deviceHasHiddenSurfaceRemoval);
// 2 with at most four simultaneous targets, else 1, when a visible light uses shadowmask data.
int32_t DeferredShadowmaskModeFor(bool lightsUseShadowmask, int32_t maxRenderTargets);

// a before b: sorting order, queue, static batches first (material, batch, first sub-mesh),
// then distance bucket, lightmap word, material, batch sub-key descending, sort key descending.
struct DeferredItemLess
{
    const RenderNodeQueue* queue = nullptr;
    bool distanceSort = false;
    bool operator()(const LoopDrawItem& a, const LoopDrawItem& b) const;
};
void SortDeferredShadingItems(dynamic_array<LoopDrawItem>& items, const RenderNodeQueue& queue, bool distanceSort);

// What the classification reads besides the record.
struct DeferredClassifyInputs
{
    const RenderNodeQueue* queue = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    float shadowDistance = 0.0f;
    int32_t shadowmaskMode = kDeferredShadowmaskNone;
    bool mainLightBakeKindMixed = false;
    int32_t lightExcludedLayers = 0;
};
// The item's deferred sub-shader: its own (replacement) index, else the shader's deferred one,
// -1 without.
int32_t DeferredSubShaderIndex(const LoopDrawItem& item);
// Fills the fallback flags, the leftovers, the receiver bounds, the forward receivers flag and
// the layer table from the sorted items.
void ClassifyDeferredItems(DeferredShadingData& data, const DeferredClassifyInputs& inputs);

// The sort job, then the classification job after it (both inline without a job queue).
void ScheduleDeferredSortAndClassify(DeferredShadingData& data, const DeferredClassifyInputs& inputs);
void WaitForDeferredClassification(DeferredShadingData& data);

// The temporary pool's request flags of the path's own targets: dynamic scale (64) when the
// camera's target scales dynamically and the device supports dynamic resolution.
TempRenderTextureRequestFlags DeferredTargetRequestFlags(const RenderTexture* cameraTarget, bool deviceHasDynamicResolution);

// The G-buffer stencil reference: 0x80, + 0x40 for a lighting mode of at most 1 without a
// static lightmap, + the layer's bit, OR the device's base value.
int32_t GBufferStencilValue(uint16_t staticLightmapIndex, NodeLightingMode lightingMode, int32_t layer, const LightLayerStencilMap& map,
                            int32_t baseValue);

// Consecutive ranges of max(n / c + 1, m) items over [0, n); one empty range for no items.
struct DeferredItemRange
{
    uint32_t first = 0;
    uint32_t end = 0;
};
void SplitGBufferRanges(int32_t itemCount, int32_t jobCount, int32_t minItemsPerJob, dynamic_array<DeferredItemRange>& ranges);

// F = (0, far / d, 1 / (0.2 d), -(f - 0.2 d) / (0.2 d)); (0, +inf, 0, 1) when f <= 0 or d <= 0.
Vector4f DeferredShadowFadeVector(float cameraFar, float shadowDistance, float fadeDistance);

// What the path hands back to the loop for the depth-texture patches.
struct DeferredShadingOutputs
{
    // The first G-buffer texture, or the resolved "Deferred Depth" texture (separate).
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool separateDepth = false;
};

// The path over the opaque list: sort and classification on jobs, the G-buffer, the depth
// texture, the final colour; the items it cannot draw appended to leftovers. False, with
// nothing drawn, when it cannot run: without a deferred shading material (an error logged once)
// or when a G-buffer target cannot be made; the caller then draws every opaque item forward.
bool RenderDeferredShading(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& opaque, dynamic_array<LoopDrawItem>& leftovers,
                           DeferredShadingOutputs& out);
// LDR: the light buffer ("_LightBuffer", white without one) through pass 1 of the deferred
// shading material into the camera target, between camera events 8 and 9.
void RenderDeferredFinalPass(const BuiltinLoopState& state, Material& material, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                             RenderSurfaceHandle depth);
// The material of built-in shader 0 (at least two passes), made once; null without one.
Material* GetDeferredShadingMaterial();
// The material of built-in shader 1 (deferred reflections, at least one pass), made once; null
// without one or with the setting's mode 0.
Material* GetDeferredReflectionsMaterial();
void ReleaseDeferredShadingMaterials();
} // namespace morix

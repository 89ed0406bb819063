#pragma once
// The depth pass and the replacement-shader pass: two unlit passes that draw render nodes into
// whatever target the caller made active.
// - The depth pass draws the shadow-caster pass of every opaque material slot (queue 2500 or
//   below, renderers that do not only cast shadows). The camera fills its depth texture with it
//   over all its render nodes.
// - The replacement pass draws every material slot with the sub-shader of a replacement shader
//   chosen by a tag, each node alone with every pass of that sub-shader.
// Both build an item array on the main thread (PassJobData), sort it on a job, cut it into
// c = min(n / 256 + 1, the device's draw-job count) consecutive ranges and draw each range
// through a draw body; the device runs the bodies in order after the sort.
//
//     RenderDepthPassForNodes(*state, {replacementShader, tag}, false, *GetGlobalShaderPassContext());
//
// Sort keys (both item kinds): bits 0-15 the node's static-batch identifier, 16-23 its first
// sub-mesh (low 8 bits), 24-31 bits 1-8 of the material's instance ID, 32-41 the top 10 bits
// of the depth value's IEEE-754 word, 42-55 the static-batch identifier's low 14 bits for a
// static-batched node (else 0x3FFF), 56-63 the sub-shader index.
//
// Threads: the Render and Collect functions run on the main thread; the sort on a job; the
// draw bodies on the thread whose device they record into. PassJobData is reference-counted
// and freed by its last holder.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

namespace morix
{
class Shader;
class ShaderPassContext;
struct BuiltinLoopState;
struct RenderNode;

struct ReplacementPassItem
{
    uint64_t sortKey = 0;
    uint32_t nodeIndex = 0;
    int32_t subShaderIndex = 0;
    Shader* shader = nullptr;
    int32_t materialIndex = 0;
    float lodFade = 0.0f;
    uint32_t sortingOrder = 0;
    uint32_t sortingGroup = 0;
    uint16_t secondarySortKey = 0;
};
static_assert(sizeof(ReplacementPassItem) == 48);

struct DepthPassItem
{
    uint64_t sortKey = 0;
    uint32_t nodeIndex = 0;
    int32_t subShaderIndex = 0;
    // The replacement shader when the caller gave one, else the material's.
    Shader* shader = nullptr;
    int32_t materialIndex = 0;
};
static_assert(sizeof(DepthPassItem) == 32);

constexpr int32_t kPassItemsPerJob = 256;

enum class PassKind : uint8_t
{
    Depth,
    Replacement,
};

// One run of either pass; the item array of the other kind stays empty.
struct alignas(16) PassJobData
{
    MemoryLabel memoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> refCount{1};
    PassKind kind = PassKind::Depth;
    // Holds one reference.
    BuiltinLoopState* loopState = nullptr;
    dynamic_array<ReplacementPassItem> replacementItems{kMemTempJobAlloc};
    dynamic_array<DepthPassItem> depthItems{kMemTempJobAlloc};
    JobGroupHandle sortJob;
    Matrix4x4f worldToCamera;
    // The quality level's "shadowProjection" (depth pass).
    int32_t shadowProjection = 0;
    bool dynamicBatching = false;
    bool instancing = true;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
};

// A new record holding a reference on the loop state; its world-to-camera is the state's.
PassJobData* CreatePassJobData(BuiltinLoopState& state, PassKind kind);
void ReleasePassJobData(PassJobData* data);

// What one draw body draws: items [firstItem, firstItem + itemCount) with its own copy of the
// pass context.
struct PassDrawJobContext
{
    explicit PassDrawJobContext(const ShaderPassContext& source);
    ShaderPassContext* context = nullptr;
    uint32_t firstItem = 0;
    uint32_t itemCount = 0;
    ~PassDrawJobContext();
    PassDrawJobContext(const PassDrawJobContext&) = delete;
    PassDrawJobContext& operator=(const PassDrawJobContext&) = delete;
};

// The key layout above; z is the item's depth value.
uint64_t MakePassSortKey(const RenderNode& node, int32_t materialInstanceID, float z, int32_t subShaderIndex);
// Dynamic batching of these passes: the build settings allow it, the caller does not refuse it
// and the device does not record graphics jobs (threading modes 3 and 4).
bool PassAllowsDynamicBatching(bool noDynamicBatching);
// c = min(n / 256 + 1, deviceJobCount), at least 1.
int32_t ComputePassJobCount(int32_t itemCount, int32_t deviceJobCount);
// Job j of c covers n / c items from j * (n / c); the last one takes the rest.
void SplitPassJobRange(int32_t itemCount, int32_t jobCount, int32_t job, uint32_t& firstItem, uint32_t& count);

// Item building (main thread). Nodes come from the loop state's main queue.
void CollectDepthItemsFromNodes(PassJobData& data, const LoopReplacement& replacement, bool noDynamicBatching);
void CollectDepthItemsFromDrawItems(PassJobData& data, const dynamic_array<LoopDrawItem>& items, const LoopReplacement& replacement,
                                    bool noDynamicBatching);
void CollectReplacementItemsFromNodes(PassJobData& data, const LoopReplacement& replacement);
void CollectReplacementItemsFromDrawItems(PassJobData& data, const dynamic_array<LoopDrawItem>& items, const LoopReplacement& replacement);

// Orders of the sort job.
bool DepthPassItemLess(const DepthPassItem& a, const DepthPassItem& b);
bool ReplacementPassItemLess(const ReplacementPassItem& a, const ReplacementPassItem& b);

// Sort, split and draw; the number of draw bodies run.
int32_t ExecuteDepthPass(PassJobData& data, const ShaderPassContext& context);
int32_t ExecuteReplacementPass(PassJobData& data, const ShaderPassContext& context);

// The draw bodies of one range, on the calling thread's device.
void RunDepthDrawJob(const PassJobData& data, PassDrawJobContext& job);
void RunDepthAllPassesDrawJob(const PassJobData& data, PassDrawJobContext& job);

// The passes. Each returns the number of draw bodies it ran: the depth passes return 0 at
// once for no nodes or items; the replacement passes run one empty body then.
int32_t RenderDepthPassForNodes(BuiltinLoopState& state, const LoopReplacement& replacement, bool noDynamicBatching,
                                const ShaderPassContext& context);
int32_t RenderDepthPass(const dynamic_array<LoopDrawItem>& items, BuiltinLoopState& state, const LoopReplacement& replacement,
                        bool noDynamicBatching, const ShaderPassContext& context);
int32_t RenderReplacementPassForNodes(BuiltinLoopState& state, const Shader* replacementShader, const char* tagName,
                                      const ShaderPassContext& context);
int32_t RenderReplacementPass(const dynamic_array<LoopDrawItem>& items, BuiltinLoopState& state, const Shader* replacementShader,
                              const char* tagName, const ShaderPassContext& context);
} // namespace morix

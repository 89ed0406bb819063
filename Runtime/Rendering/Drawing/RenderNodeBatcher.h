#pragma once
// RenderNodeBatcher: how every pass of the built-in loops draws render nodes. The pass applies
// a shader pass once (ApplyPass) and adds the nodes that share it (AddNode); consecutive
// nodes with the same draw and batch callbacks, flags word and batch group collect into one
// open batch, which Flush draws: a single node through its draw callback after the world
// matrix is set, several through the first node's batch callback. Per-object built-in values
// set between nodes go to the pending store and reach the device before the next draw.
//
//     RenderNodeBatcher batcher;
//     batcher.Init(queue, dynamicBatching, allowInstancing);
//     batcher.ApplyPass(context, material, shader, pass, passIndex, nodeFlags, multiPass);
//     batcher.AddNode(nodeIndex, subMesh);      // ... more nodes
//     batcher.FlushEnd();
//
// Threads: one batcher belongs to the pass or job that made it, on the thread whose device
// (CurrentGfxDevice) it draws with.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Renderers/BatchEntry.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
class GfxDevice;
class RenderNodeQueue;
class RuntimeSubProgram;
class Shader;
class ShaderPass;
class ShaderPassContext;
class SharedMaterialData;
struct RenderStateBlock;

enum RenderNodeBatchFlags : uint8_t
{
    kBatchPassAllowsDynamicBatching = 1u << 0,
    kBatchMultiPass = 1u << 1,
    kBatchDisableBatchingShift = 2,
    kBatchDisableBatchingMask = 3u << kBatchDisableBatchingShift,
};

enum RenderNodeInstancingFlags : uint8_t
{
    kInstancingDrawn = 1u << 0,
    kInstancingCopiedNodeBitsShift = 2,
    kInstancingCompatibleBlocks = 1u << 4,
};

// Node flags-word bits the batcher reads.
enum RenderNodeBatchingBits : int32_t
{
    kNodeDynamicallyBatchable = 1 << 0,
    kNodeInstancingOptionA = 1 << 1,
    kNodeInstancingOptionB = 1 << 2,
};

// What identifies the nodes one batch may hold.
struct RenderNodeBatchKey
{
    RenderNodeDrawCallback drawCallback = nullptr;
    RenderNodeBatchDrawCallback batchCallback = nullptr;
    int32_t flagsWord = 0;
    int32_t batchGroup = 0;

    static RenderNodeBatchKey FromNode(const RenderNode& node);
    bool operator==(const RenderNodeBatchKey&) const = default;
};

// The three flags a batch callback is told.
struct RenderNodeBatchDescriptionFlags
{
    // Dynamic batching allowed and the item has a single pass.
    bool dynamicBatching = false;
    // Bit 1 of the instancing flags: nothing here sets it.
    bool instancingBitOne = false;
    // Not a graphics-jobs device and the item has a single pass.
    bool singlePassOnDirectDevice = false;
};

// A run handed to a batch callback.
struct RenderNodeBatchDescription
{
    const BatchEntry* entries = nullptr;
    uint32_t count = 0;
    RenderNodeBatchDescriptionFlags flags;
    // The pass's instancing state when the run is drawn instanced.
    InstancingBatchState* instancing = nullptr;
};

// Whether a node that could batch dynamically must still be drawn alone: "DisableBatching"
// mode 1 always, mode 2 while the node fades.
bool MustDrawNodeAlone(ShaderDisableBatching disableBatchingMode, float lodFade);

class RenderNodeBatcher
{
public:
    RenderNodeBatcher() = default;
    ~RenderNodeBatcher();
    RenderNodeBatcher(const RenderNodeBatcher&) = delete;
    RenderNodeBatcher& operator=(const RenderNodeBatcher&) = delete;

    // Links the calling thread's device; passes are drawn instanced when the caller allows it and
    // the device supports instancing.
    void Init(const RenderNodeQueue& queue, bool dynamicBatchingAllowed, bool allowInstancing);

    // Applies the pass for the nodes that follow; a pass that fails (-1) makes the batcher skip
    // every node until the next pass. Returns the pass's channel mask. The states an override
    // block selects replace the pass's own.
    int32_t ApplyPass(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass, int32_t passIndex,
                      int32_t nodeFlags, bool multiPass, const RenderStateBlock* overrides = nullptr);
    void AddNode(uint32_t nodeIndex, int32_t subMeshIndex);
    void Flush();
    void FlushEnd() { Flush(); }
    // Applies the pass with its grab and draws the node alone (through its custom callback when
    // asked for and it has one).
    void DrawSingle(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass, int32_t passIndex,
                    uint32_t nodeIndex, int32_t subMeshIndex, bool useCustomCallback);
    // Draws the node alone as DrawSingle does, but as an instanced run of its own when the pass
    // would draw it instanced (instancing available, the material's instancing on, the pass with
    // an instancing variant, the node asking for it): a node whose draws are all instanced (an
    // instanced draw's) draws nothing alone.
    void DrawAlone(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass, int32_t passIndex,
                   uint32_t nodeIndex, int32_t subMeshIndex);
    // Draws a list at once with the given channels.
    void DrawNodes(const BatchEntry* entries, uint32_t count, int32_t channels);

    // The per-draw values set since the last draw; setters write here and to the device.
    ShaderPropertyStore& GetPendingProperties() { return m_Pending; }
    bool HasPendingProperties() const { return m_Pending.GetEntryCount() > 0 || m_Pending.GetPendingEntryCount() > 0; }
    void ApplyPendingProperties();
    bool HasOpenNodes() const { return !m_Nodes.empty(); }
    GfxDevice* GetDevice() const { return m_Device; }
    int32_t GetCurrentChannels() const { return m_Channels; }
    uint8_t GetBatchFlags() const { return m_BatchFlags; }
    // The applied pass is drawn instanced (its state has per-instance properties).
    bool IsDrawingInstanced() const { return (m_InstancingFlags & kInstancingDrawn) != 0 && m_Instancing.IsInstanceable(); }
    // Node flag bits 1-2 of the applied pass's node.
    int32_t GetInstancingNodeBits() const { return ((m_InstancingFlags >> kInstancingCopiedNodeBitsShift) & 3) << 1; }
    // Whether the node may join the open instanced batch although its property block differs:
    // the first node's block and its own are both compatible with the pass's instancing.
    bool InstancingAccepts(const RenderNode& node) const;
    const InstancingBatchState& GetInstancingState() const { return m_Instancing; }

private:
    void DrawOneNode(uint32_t nodeIndex, int32_t subMeshIndex, int32_t channels, bool custom);
    void ResetInstancing();

    GfxDevice* m_Device = nullptr;
    ShaderPropertyStore m_Pending{kMemTempAlloc};
    dynamic_array<BatchEntry> m_Nodes{kMemTempAlloc};
    bool m_DynamicBatchingAllowed = false;
    bool m_InstancingAvailable = false;
    const RenderNodeQueue* m_Queue = nullptr;
    RenderNodeBatchKey m_Key;
    int32_t m_Channels = -1;
    uint8_t m_BatchFlags = 0;
    uint32_t m_BlockHash = 0;
    uint8_t m_InstancingFlags = 0;
    uint32_t m_InstancingKey = 0;
    InstancingBatchState m_Instancing;
    // The stage programs the instancing state was built from (the pass data).
    RuntimeSubProgram* m_PassPrograms[InstancingBatchState::kStageProgramCount] = {};
};

// How the batcher reaches the node callbacks: one node, or a run through the first node's
// batch callback. These are the only places that know the callbacks' shapes.
void DrawRenderNodeAlone(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void DrawRenderNodeCustom(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void DrawRenderNodeRun(const RenderNodeQueue& queue, const RenderNodeBatchDescription& description, int32_t channels);
} // namespace morix

namespace morix
{
// Runs one callback node of a queue (a node drawn by its own callback between the draw items
// of its render queue).
void RunCallbackRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex);
} // namespace morix

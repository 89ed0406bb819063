/*
 * Turns a batch of render nodes, or an instance store holding an array of matrices, into instanced
 * device draws. Both paths prepare constant buffers through the batching state, fill them inline
 * or in a packing job, end the writes and then draw; after the loop they restore the buffers from
 * the key array. The node path first splits the batch into runs of equal mesh and sub-mesh, so
 * several draws can share one upload through a base instance. The store path cuts one mesh range
 * into chunks that each start at instance 0.
 */
#include "Runtime/Rendering/Instancing/InstancedDraws.h"

#include <algorithm>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Batching/InstancedMeshDraw.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Instancing/PackingJobs.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Bit 2 of a transform type: the matrix mirrors (an odd number of negative scales).
constexpr int32_t kOddNegativeScaleBit = 1 << 2;

// The per-draw arrays, one element per instancing buffer.
struct BufferArrays
{
    // Sizes the arrays from the state, so one index means the same buffer in pointers, keys and
    // sizes. The keys are a copy, so what the prepare call does with them leaves the state's own
    // list alone.
    explicit BufferArrays(const InstancingBatchState& state)
    {
        const size_t count = state.GetBufferCount();
        pointers.resize_initialized(count, nullptr);
        keys.assign(state.bufferKeys.begin(), state.bufferKeys.end());
        sizes.resize_initialized(count, 0);
    }
    dynamic_array<void*> pointers{kMemTempAlloc};
    dynamic_array<uint64_t> keys{kMemTempAlloc};
    dynamic_array<size_t> sizes{kMemTempAlloc};
};

// Unpacks the streams into the parallel arrays the device call takes and draws one range. The
// count is clamped to the fixed array size: a negative count binds no stream, and one that is too
// large cannot write past the arrays. Unused slots stay null with stride 0.
void DrawStreams(GfxDevice& device, const MeshDrawStreams& streams, const DrawBuffersRange& range, uint32_t instanceCount)
{
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    const int streamCount = std::clamp(streams.streamCount, 0, kMaxMeshDrawStreams);
    for (int i = 0; i < streamCount; ++i)
    {
        buffers[i] = streams.streams[i].buffer;
        strides[i] = streams.streams[i].stride;
    }
    device.DrawMeshBuffers(streams.indexBuffer, buffers, strides, streamCount, &range, 1, streams.declaration, int(instanceCount));
}

uint8_t* const* AsBytePointers(const dynamic_array<void*>& pointers) { return reinterpret_cast<uint8_t* const*>(pointers.data()); }

// Copies the entries whose names the state classes as plain uniforms and passes over all others.
// The lookup is a binary search, so nameShapes must be sorted by nameId. Of a float, vector or
// matrix array just the first element is taken, since the setter gets one value.
void CopyPlainUniforms(const InstancingBatchState& state, const ShaderPropertyStore& source, ShaderPropertyStore& target)
{
    for (int32_t i = 0; i < source.GetEntryCount(); ++i)
    {
        const int32_t name = source.GetNameAt(i);
        const auto found = std::lower_bound(state.nameShapes.begin(), state.nameShapes.end(), name,
                                            [](const InstancedNameShape& entry, int32_t id) { return entry.nameId < id; });
        if (found == state.nameShapes.end() || found->nameId != name || found->shape != kPlainUniform)
            continue;
        const uint32_t offset = source.GetValueOffsetAt(i);
        const uint8_t* bytes = source.GetValueBytes() + offset;
        // The sum is made in size_t, so a large 32-bit offset cannot wrap round and pass the test.
        // A value that does not fit is left out.
        auto fits = [&](size_t size) { return size_t(offset) + size <= source.GetValueByteCount(); };
        // Entries lie grouped by kind, so comparing the index with the end of each group in turn
        // finds the kind. The tests depend on this order: float, vector, matrix, texture, then
        // buffers as the rest.
        if (i < source.GetKindEnd(kShaderPropertyFloat))
        {
            if (fits(4))
                target.SetFloat(name, kShaderPropertyFlagsNone, *reinterpret_cast<const float*>(bytes));
        }
        else if (i < source.GetKindEnd(kShaderPropertyVector))
        {
            if (fits(16))
                target.SetVector(name, *reinterpret_cast<const Vector4f*>(bytes), kShaderPropertyFlagsNone);
        }
        else if (i < source.GetKindEnd(kShaderPropertyMatrix))
        {
            if (fits(64))
                target.SetMatrix(name, *reinterpret_cast<const Matrix4x4f*>(bytes), kShaderPropertyFlagsNone);
        }
        else if (i < source.GetKindEnd(kShaderPropertyTexture))
            target.CopyTextureFrom(name, source);
        else if (fits(4))
            target.SetBuffer(name, *reinterpret_cast<const int32_t*>(bytes), kShaderPropertyFlagsNone);
    }
}
} // namespace

// A run ends where the key changes or the buffers are full. Its base is the number of instances
// already placed in the current upload and returns to 0 at the limit. With limit 4 and keys A A A
// B B B the runs, as first, count, base, setup, are (0, 3, 0, true), (3, 1, 3, true) and (4, 2, 0,
// false). An empty list, null keys or a limit of 0 leave runs empty.
void SplitInstancedRuns(const InstancedRunKey* keys, uint32_t count, uint32_t limit, dynamic_array<InstancedRun>& runs)
{
    runs.clear();
    if (count == 0 || keys == nullptr || limit == 0)
        return;
    uint32_t start = 0;
    uint32_t base = 0;
    bool needsSetup = true;
    InstancedRunKey current = keys[0];
    for (uint32_t i = 1; i < count; ++i)
    {
        const bool full = base + (i - start) == limit;
        const bool same = keys[i] == current;
        if (same && !full)
            continue;
        runs.push_back({start, i - start, base, needsSetup});
        base = full ? 0 : base + (i - start);
        // A run cut by the limit alone goes on with the same key, so what was prepared for the run
        // before it stays valid.
        needsSetup = !same;
        start = i;
        current = keys[i];
    }
    // The loop pushes a run only when the next one begins, so the last is still open here.
    runs.push_back({start, count - start, base, needsSetup});
}

// The custom data is cast without a check, so this may be used only for nodes that carry a
// MeshDrawSource. False makes the caller skip the draw.
bool PrepareMeshNodeForInstancing(const void* customData, uint32_t channels, int32_t subMeshIndex, MeshDrawStreams& streams,
                                  DrawBuffersRange& range)
{
    const auto* source = static_cast<const MeshDrawSource*>(customData);
    if (source == nullptr || source->sharedData == nullptr)
        return false;
    return PrepareInstancedMeshDraw(*source, channels, subMeshIndex, streams, range);
}

void DrawRenderNodesInstanced(const InstancingBatchState& state, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                              uint32_t channels, InstancedPrepareFunction prepare)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count == 0 || prepare == nullptr || state.maxInstances <= 0)
        return;
    const uint32_t nodeCount = uint32_t(queue.GetNodeCount());
    // Indices are checked before any device state changes, so one bad entry drops the whole batch
    // instead of leaving it half drawn.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].nodeIndex >= nodeCount)
            return;
    // 1. One mirroring for the whole batch: the first node's.
    device->SetOddNegativeScale((queue.GetNode(int32_t(entries[0].nodeIndex)).renderData.transformType & kOddNegativeScaleBit) != 0);
    // 2.
    const uint32_t limit = uint32_t(state.maxInstances);
    dynamic_array<InstancedRunKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        keys[i] = {queue.GetNode(int32_t(entries[i].nodeIndex)).geometryKey, entries[i].subMeshIndex};
    dynamic_array<InstancedRun> runs(kMemTempAlloc);
    SplitInstancedRuns(keys.data(), count, limit, runs);
    // 3.
    ShaderPropertyStore perDraw(kMemTempAlloc);
    perDraw.SetFloat(BaseInstanceIdNameId(), kShaderPropertyFlagsNone, 0.0f);
    BufferArrays arrays(state);
    const size_t bufferCount = state.GetBufferCount();
    const bool inlinePacking = PacksInstancingInline();
    // 4.
    MeshDrawStreams streams;
    DrawBuffersRange range;
    bool prepared = false;
    for (const InstancedRun& run : runs)
    {
        // The upload covers every run up to the next base of 0, not just this one. With limit 4
        // and six entries the first upload holds 4 instances and the second 2, however many meshes
        // they mix.
        if (run.baseInstance == 0)
        {
            const uint32_t upload = std::min(limit, count - run.first);
            state.PrepareConstantBuffers(*device, arrays.pointers.data(), arrays.keys.data(), arrays.sizes.data(), upload);
            JobGroupHandle job;
            if (inlinePacking)
                InstancedPropertyList::PackFromNodes(state.properties.data(), state.properties.size(), AsBytePointers(arrays.pointers),
                                                     run.first, upload, state.materialProperties, entries, queue);
            else
            {
                // The job gets the list already advanced to this upload, whereas the inline call
                // takes the whole list and run.first.
                ScheduleNodePackingJob(state, job, arrays.pointers.data(), upload, entries + run.first, queue);
                // The queue keeps its nodes until the job is done with them.
                const_cast<RenderNodeQueue&>(queue).AddDependentJob(job);
            }
            device->EndConstantBufferWrites(job, arrays.pointers.data(), arrays.keys.data(), arrays.sizes.data(), bufferCount);
        }
        if (run.needsSetup)
        {
            streams = MeshDrawStreams();
            range = DrawBuffersRange();
            const RenderNode& node = queue.GetNode(int32_t(entries[run.first].nodeIndex));
            prepared = prepare(node.customData, channels, entries[run.first].subMeshIndex, streams, range);
        }
        // A failed prepare also skips the following runs that reuse its result. The upload is made
        // before this test because later runs with other meshes may read their instances from it.
        if (!prepared)
            continue;
        // Base 3 becomes 3.5, which still truncates to 3 if the float arrives slightly off.
        perDraw.SetFloat(BaseInstanceIdNameId(), kShaderPropertyFlagsNone, float(run.baseInstance) + 0.5f);
        device->SetShaderPropertiesCopied(AsPropertyBlock(perDraw));
        DrawStreams(*device, streams, range, run.count);
    }
    // 5.
    state.RestoreConstantBuffers(*device, arrays.keys.data());
}

// The draw callback is not used: the geometry comes from each node's custom data instead.
void DrawMeshNodesInstanced(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, uint32_t channelMask,
                            RenderNodeDrawCallback, InstancingBatchState& state)
{
    DrawRenderNodesInstanced(state, queue, entries, count, channelMask, &PrepareMeshNodeForInstancing);
}

void DrawInstancedMesh(const InstancingBatchState& state, ShaderPropertyStore& instanceStore, const MeshDrawStreams& streams,
                       const DrawBuffersRange& range, uint32_t channels)
{
    (void)channels;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || state.maxInstances <= 0)
        return;
    // 1.
    device->SetOddNegativeScale(false);
    // 2. The instance count is the matrix array's length (as far as the store's bytes hold it).
    uint32_t instanceCount = 0;
    const Matrix4x4f* matrices = nullptr;
    const int32_t matrixEntry = instanceStore.FindEntry(ObjectToWorldArrayNameId(), kShaderPropertyMatrix);
    if (matrixEntry >= 0)
    {
        const uint32_t offset = instanceStore.GetValueOffsetAt(matrixEntry);
        // The division counts whole matrices only. With offset 64 and 576 value bytes, (576 - 64)
        // / 64 = 8 matrices are available, so an array count of 10 is cut to 8. An array count
        // below 1 is taken as a single matrix.
        const size_t available = offset < instanceStore.GetValueByteCount() ? (instanceStore.GetValueByteCount() - offset) / 64 : 0;
        instanceCount = uint32_t(std::min<size_t>(size_t(std::max(instanceStore.GetArrayCountAt(matrixEntry), 1)), available));
        // Points into the store's own bytes, so the store must not change until the packing has
        // read them.
        matrices = static_cast<const Matrix4x4f*>(instanceStore.GetValuePointerAt(matrixEntry));
    }
    // 3.
    instanceStore.Retain();
    // 4, 5.
    DrawBuffersRange drawRange = range;
    {
        // Set once for all chunks: each chunk fills its buffers from slot 0, so the base instance
        // stays 0 throughout.
        ShaderPropertyStore perDraw(kMemTempAlloc);
        perDraw.SetFloat(BaseInstanceIdNameId(), kShaderPropertyFlagsNone, 0.0f);
        CopyPlainUniforms(state, instanceStore, perDraw);
        device->SetShaderPropertiesCopied(AsPropertyBlock(perDraw));
    }
    // 6, 7.
    BufferArrays arrays(state);
    const size_t bufferCount = state.GetBufferCount();
    const uint32_t limit = uint32_t(state.maxInstances);
    const bool inlinePacking = PacksInstancingInline();
    // 1100 matrices with a limit of 500 give chunks of 500, 500 and 100. Without a matrix array
    // the count is 0 and nothing is drawn.
    for (uint32_t first = 0; first < instanceCount; first += limit)
    {
        const uint32_t chunk = std::min(instanceCount - first, limit);
        state.PrepareConstantBuffers(*device, arrays.pointers.data(), arrays.keys.data(), arrays.sizes.data(), chunk);
        JobGroupHandle job;
        if (inlinePacking)
            InstancedPropertyList::PackFromArrays(state.properties.data(), state.properties.size(), AsBytePointers(arrays.pointers), first,
                                                  chunk, state.materialProperties, matrices, &instanceStore);
        else
            ScheduleArrayPackingJob(state, job, arrays.pointers.data(), first, chunk, matrices, &instanceStore);
        device->EndConstantBufferWrites(job, arrays.pointers.data(), arrays.keys.data(), arrays.sizes.data(), bufferCount);
        DrawStreams(*device, streams, drawRange, chunk);
    }
    // 8.
    state.RestoreConstantBuffers(*device, arrays.keys.data());
    // Balances the Retain above. No return lies between the two, and one added there would leak a
    // reference.
    instanceStore.Release();
}
} // namespace morix

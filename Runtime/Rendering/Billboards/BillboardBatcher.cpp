/*
 * Draws billboards by writing their vertices in world space into the device's dynamic geometry
 * buffer. The node callbacks set a node's property block and pass a lone node to DrawSingle, which
 * fills its chunk on the calling thread, and longer lists to DrawBatch. DrawBatch groups nodes by
 * geometry, cuts the groups into runs that 16-bit indices can address, copies the instance values
 * into a shared array and schedules fill jobs for each run. The geometry block and the instance
 * array are reference counted, because the jobs may outlive the call that scheduled them.
 */
#include "Runtime/Rendering/Billboards/BillboardBatcher.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardCameraState.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Matches what MakeBillboardVertex writes: three floats of position, the corner as two floats in
// the first texture coordinates, and the two scales, rotation and wind value as four floats in the
// second.
constexpr uint32_t kBillboardChannels = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0 | kShaderChannelMaskTexCoord1;
// The default formats with the second texture coordinates widened to four floats.
constexpr ChannelFormats kBillboardFormats = {{{kVertexFormatFloat, 3},
                                               {kVertexFormatFloat, 3},
                                               {kVertexFormatColor, 4},
                                               {kVertexFormatFloat, 2},
                                               {kVertexFormatFloat, 4},
                                               {kVertexFormatFloat, 2},
                                               {kVertexFormatFloat, 2},
                                               {kVertexFormatFloat, 4}}};
PredefinedVertexLayout s_BillboardLayout(kBillboardChannels, kBillboardFormats);

constinit BillboardBatcher* s_Batcher = nullptr;

void CreateBillboardBatcherAtStartup(void*)
{
    // A second call keeps the batcher that already exists.
    if (s_Batcher == nullptr)
        s_Batcher = MORIX_NEW(BillboardBatcher, kMemRenderer);
}

void DestroyBillboardBatcherAtCleanup(void*)
{
    // The pointer is cleared before the delete, so GetBillboardBatcher returns null rather than an
    // object being destroyed.
    BillboardBatcher* batcher = s_Batcher;
    s_Batcher = nullptr;
    MORIX_DELETE(batcher, kMemRenderer);
}

// After the default entries: the batcher interns its property names in the table one of them makes.
const RegisterRuntimeInitializeAndCleanup s_BillboardBatcherRegistration(&CreateBillboardBatcherAtStartup, &DestroyBillboardBatcherAtCleanup,
                                                                          kRuntimeInitializeOrderAfterDefault);

// The drawing code relies on what kDrawable promises: between 1 and 65535 vertices, whole
// triangles, and no index past the vertices. DrawBatch divides by the vertex count on the strength
// of it.
bool IsDrawableBillboard(const BillboardData* data) { return data != nullptr && data->geometryState == BillboardGeometryState::kDrawable; }

// NaN scales are drawn: only a scale at or below 0 drops a billboard.
bool HasDrawableScale(const BillboardNodeData& record) { return !(record.widthScale <= 0.0f || record.heightScale <= 0.0f); }

BillboardVertex MakeBillboardVertex(const BillboardInstance& instance, const Vector2f& corner)
{
    return BillboardVertex{instance.position, corner, instance.widthScale, instance.heightScale, instance.rotation, instance.windValue};
}

// Copies out all that a fill needs, so the jobs never touch the render node. Only the position is
// taken from the world matrix; scales and rotation come from the record.
BillboardInstance MakeBillboardInstance(const RenderNode& node, const BillboardNodeData& record)
{
    BillboardInstance instance;
    instance.data = record.data;
    instance.position = node.renderData.worldMatrix.GetPosition();
    instance.widthScale = record.widthScale;
    instance.heightScale = record.heightScale;
    instance.rotation = record.rotation;
    instance.windValue = record.windValue;
    return instance;
}

const BillboardNodeData* BillboardRecordOf(const RenderNode& node) { return static_cast<const BillboardNodeData*>(node.customData); }

// One batch's job block: the head the device points into the chunk, the references the jobs
// read through, then the records and the jobs.
struct BillboardBatchJobs
{
    // Has to stay the first member. The device is given the address of head, and the callbacks
    // cast the pointer they receive back to the whole block.
    DynamicGeometryJobData head;
    BillboardData* data = nullptr;
    BillboardInstanceArray* instances = nullptr;
    uint32_t jobCount = 0;
    BillboardGeometryJob* jobs = nullptr;
};

void FillBillboardBatchJob(void* userData, uint32_t index)
{
    const BillboardBatchJobs& block = *static_cast<const BillboardBatchJobs*>(userData);
    if (index < block.jobCount)
        FillBillboardGeometry(block.jobs[index], block.head.records[index]);
}

// After every fill job of the batch (or at once when no chunk was granted).
void FinishBillboardBatchJobs(void* userData)
{
    // Drops the two references DrawBatch took for this block, then frees the block itself. The
    // records and jobs lie in the same allocation and go with it.
    auto* block = static_cast<BillboardBatchJobs*>(userData);
    ReleaseBillboardData(block->data);
    ReleaseBillboardInstanceArray(block->instances);
    block->~BillboardBatchJobs();
    MORIX_FREE(kMemTempJobAlloc, block);
}

// Lays the head, the records and the jobs out in one allocation, so a single free releases them
// all. Returns null when there is no memory.
BillboardBatchJobs* CreateBatchJobs(uint32_t jobCount)
{
    // Adding 15 and clearing the low four bits rounds up to a multiple of 16: 40 becomes 48, and
    // 48 stays 48.
    const size_t recordsOffset = (sizeof(BillboardBatchJobs) + 15) & ~size_t(15);
    const size_t jobsOffset = (recordsOffset + sizeof(DynamicGeometryJobRecord) * jobCount + 15) & ~size_t(15);
    const size_t bytes = jobsOffset + sizeof(BillboardGeometryJob) * jobCount;
    auto* memory = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempJobAlloc, bytes));
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) BillboardBatchJobs();
    block->head.records = reinterpret_cast<DynamicGeometryJobRecord*>(memory + recordsOffset);
    block->jobs = reinterpret_cast<BillboardGeometryJob*>(memory + jobsOffset);
    block->jobCount = jobCount;
    // The memory is raw, so each record and job is constructed in place before anything is
    // assigned to it.
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        new (&block->head.records[i]) DynamicGeometryJobRecord();
        new (&block->jobs[i]) BillboardGeometryJob();
    }
    return block;
}

// A drawable node of a batch call: its geometry and its place in the list.
struct BatchCandidate
{
    const BillboardData* data;
    // An index into the batch entries, not a node index. It restores the list order after sorting
    // by geometry.
    uint32_t position;
};

// A run of instances of one geometry drawn with one draw; ordered by the list place of its
// first node.
struct BatchRun
{
    uint32_t leader;
    // Starts as an index into the sorted candidates. DrawBatch later rewrites it as an index into
    // the instance array.
    uint32_t first;
    uint32_t count;
};
} // namespace

// Puts the array head and its instances in one allocation, the instances starting at the next
// multiple of 16 bytes. The creator must give its own reference back with
// ReleaseBillboardInstanceArray.
BillboardInstanceArray* CreateBillboardInstanceArray(uint32_t count)
{
    const size_t headBytes = (sizeof(BillboardInstanceArray) + 15) & ~size_t(15);
    auto* memory = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempJobAlloc, headBytes + sizeof(BillboardInstance) * size_t(count)));
    if (memory == nullptr)
        return nullptr;
    auto* array = new (memory) BillboardInstanceArray();
    array->count = count;
    array->instances = reinterpret_cast<BillboardInstance*>(memory + headBytes);
    for (uint32_t i = 0; i < count; ++i)
        new (&array->instances[i]) BillboardInstance();
    return array;
}

void ReleaseBillboardInstanceArray(BillboardInstanceArray* array)
{
    if (array == nullptr || array->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    array->~BillboardInstanceArray();
    MORIX_FREE(kMemTempJobAlloc, array);
}

// Writes one job's share of a run: the geometry's indices and vertices once per instance, one
// after another. It reads only the shared block and the instance array and writes only to its own
// output record, so the jobs of a run need no locking among themselves.
void FillBillboardGeometry(const BillboardGeometryJob& job, const DynamicGeometryJobRecord& output)
{
    if (output.vertexData == nullptr || output.indexData == nullptr || job.data == nullptr || job.instances == nullptr)
        return;
    const BillboardData& data = *job.data;
    const uint32_t vertexCount = static_cast<uint32_t>(data.vertices.size());
    const uint32_t indexCount = static_cast<uint32_t>(data.indices.size());
    const uint32_t end = std::min(job.end, job.instances->count);
    // An empty or reversed range gives 0 here, where a plain unsigned subtraction would wrap to a
    // huge count.
    const uint32_t instanceCount = end > job.begin ? end - job.begin : 0;
    // The record was sized for exactly these instances; anything smaller is not written into.
    if (uint64_t(instanceCount) * vertexCount > output.vertexCount || uint64_t(instanceCount) * indexCount > output.indexCount)
        return;

    // The output never overlaps the geometry: saying so lets the loops run without reloads.
    uint16_t* __restrict indices = static_cast<uint16_t*>(output.indexData);
    const uint16_t* __restrict sourceIndices = data.indices.data();
    // The indices count from the start of the run's chunk, not from this job's part of it, so the
    // base begins at the vertices that earlier jobs write.
    uint32_t base = job.baseVertex;
    for (uint32_t i = 0; i < instanceCount; ++i)
    {
        const uint16_t offset = static_cast<uint16_t>(base);
        // With 4 vertices per billboard the third instance of a run has offset 8, so the source
        // indices 0, 1, 2 become 8, 9, 10. DrawBatch keeps a run within 65535 vertices, so the
        // 16-bit sum does not wrap.
        for (uint32_t k = 0; k < indexCount; ++k)
            indices[k] = static_cast<uint16_t>(sourceIndices[k] + offset);
        indices += indexCount;
        base += vertexCount;
    }

    BillboardVertex* __restrict vertices = static_cast<BillboardVertex*>(output.vertexData);
    const Vector2f* __restrict corners = data.vertices.data();
    // job.begin counts within the whole shared array, while baseVertex counts within the run.
    const BillboardInstance* instances = job.instances->instances + job.begin;
    for (uint32_t i = 0; i < instanceCount; ++i)
    {
        // One vertex made per instance; only its corner changes from vertex to vertex.
        BillboardVertex vertex = MakeBillboardVertex(instances[i], Vector2f(0.0f, 0.0f));
        for (uint32_t k = 0; k < vertexCount; ++k)
        {
            vertex.corner = corners[k];
            vertices[k] = vertex;
        }
        vertices += vertexCount;
    }
}

BillboardBatcher::BillboardBatcher()
    : m_InfoName(ShaderPropertyNameToID("morix_BillboardInfo"))
    , m_SizeName(ShaderPropertyNameToID("morix_BillboardSize"))
    , m_ImageTexCoordsName(ShaderPropertyNameToID("morix_BillboardImageTexCoords"))
    , m_TangentName(ShaderPropertyNameToID("morix_BillboardTangent"))
    , m_NormalName(ShaderPropertyNameToID("morix_BillboardNormal"))
    , m_CameraParamsName(ShaderPropertyNameToID("morix_BillboardCameraParams"))
{
}

VertexLayout* BillboardBatcher::GetVertexLayout()
{
    if (VertexLayout* layout = s_BillboardLayout.GetLayout())
        return layout;
    // A program that drives a device without the predefined layouts made (a test's).
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    if (manager == nullptr)
        return nullptr;
    ChannelLayout channels;
    BuildDefaultChannelLayout(static_cast<int32_t>(kBillboardChannels), kBillboardFormats, channels);
    // Built from the same channels and formats as the predefined layout, so the vertices written
    // are the same either way.
    return manager->GetLayout(channels);
}

// Adds the values that depend on the geometry alone and does not clear the store. Callers pass a
// fresh or cleared one.
void BillboardBatcher::AddPerDrawProperties(ShaderPropertyStore& store, const BillboardData& data) const
{
    const uint32_t imageCount = static_cast<uint32_t>(data.imageTexCoords.size());
    // Room for one vector per image plus the info and size vectors: 8 images reserve 10.
    store.Reserve(size_t(imageCount) + 2);
    const float n = static_cast<float>(imageCount);
    // The second value is the number of images per radian: 8 images give 8 / 2π, about 1.27, so
    // half a turn spans 4 of them. Without images it is 0, which avoids dividing by zero.
    store.SetVector(m_InfoName, Vector4f(n, imageCount != 0 ? 1.0f / (BillboardRenderer::kTwoPi / n) : 0.0f, 0.0f, 0.0f),
                    kShaderPropertyFlagsNone);
    store.SetVector(m_SizeName, Vector4f(data.width, data.height, data.bottom, 0.0f), kShaderPropertyFlagsNone);
    if (imageCount != 0)
        store.SetFloatArray(m_ImageTexCoordsName, kShaderPropertyVector, data.imageTexCoords.data(), static_cast<int32_t>(imageCount));
}

// Replaces the store's content with the geometry's values and those of the camera: its tangent,
// its normal, and its position with the angle in w.
void BillboardBatcher::MakeMaterialProperties(ShaderPropertyStore& store, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition,
                                              const BillboardData& data) const
{
    store.Clear(true);
    AddPerDrawProperties(store, data);
    const BillboardCameraVectors vectors = ComputeBillboardCameraVectors(worldToCamera);
    store.SetVector(m_TangentName, Vector4f(vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, 0.0f), kShaderPropertyFlagsNone);
    store.SetVector(m_NormalName, Vector4f(vectors.normal.x, vectors.normal.y, vectors.normal.z, 0.0f), kShaderPropertyFlagsNone);
    store.SetVector(m_CameraParamsName, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, vectors.angle),
                    kShaderPropertyFlagsNone);
    // The hash comes last so that it covers every value set above.
    store.ComputeHash();
}

// Fills and draws one billboard at once, without jobs. A node that has no record, a scale at or
// below 0 or geometry that can't be drawn is skipped before the device is touched.
void BillboardBatcher::DrawSingle(const RenderNode& node, uint32_t channelMask)
{
    const BillboardNodeData* record = BillboardRecordOf(node);
    if (record == nullptr || !HasDrawableScale(*record) || !IsDrawableBillboard(record->data))
        return;
    GfxDevice* device = CurrentGfxDevice();
    VertexLayout* layout = GetVertexLayout();
    if (device == nullptr || layout == nullptr)
        return;
    // The vertices already hold the world position, so a node's own matrix would move them a
    // second time.
    device->SetWorldMatrixAndType(Matrix4x4f::Identity(), 0);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    const BillboardData& data = *record->data;
    const uint32_t vertexCount = static_cast<uint32_t>(data.vertices.size());
    const uint32_t indexCount = static_cast<uint32_t>(data.indices.size());
    DynamicGeometryChunkHandle chunk;
    if (buffer == nullptr || !buffer->GetChunk(sizeof(BillboardVertex), vertexCount, sizeof(uint16_t), indexCount, kPrimitiveTriangles, chunk))
        return;
    // A granted chunk is handed back even when it can't be filled, with counts of 0 to say nothing
    // was written.
    if (chunk.vertexData == nullptr || chunk.indexData == nullptr)
    {
        buffer->ReleaseChunk(chunk, 0, 0);
        return;
    }
    // A single instance starts at vertex 0, so the indices can be copied without an offset.
    std::memcpy(chunk.indexData, data.indices.data(), size_t(indexCount) * sizeof(uint16_t));
    const BillboardInstance instance = MakeBillboardInstance(node, *record);
    auto* vertices = static_cast<BillboardVertex*>(chunk.vertexData);
    for (uint32_t k = 0; k < vertexCount; ++k)
        vertices[k] = MakeBillboardVertex(instance, data.vertices[k]);
    // Filling ends here, with the counts written, before the chunk is drawn.
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);

    ShaderPropertyStore properties(kMemTempAlloc);
    AddPerDrawProperties(properties, data);
    // The store is a local in temporary memory, so the device is given a copy instead of sharing
    // it.
    device->SetShaderPropertiesCopied(AsPropertyBlock(properties));
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, nullptr, 0);
}

// Draws many nodes with one draw per run of equal geometry. It collects the drawable nodes, sorts
// them into runs, copies their instances, then schedules the jobs and issues the draw for each run
// in turn.
void BillboardBatcher::DrawBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    VertexLayout* layout = GetVertexLayout();
    if (device == nullptr || layout == nullptr || entries == nullptr || count == 0)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::Identity(), 0);
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);

    // Grouped by geometry in one sort, rather than a scan of the list per batch: each
    // geometry's nodes in list order, cut into runs of the most one draw can index; a run is
    // drawn where its first node stands in the list.
    dynamic_array<BatchCandidate> candidates(kMemTempAlloc);
    candidates.reserve(count);
    const uint32_t nodeCount = static_cast<uint32_t>(queue.GetNodeCount());
    for (uint32_t i = 0; i < count; ++i)
    {
        // A skipped entry leaves a gap in the positions, which does no harm because they are only
        // compared and used to look the entry up again.
        if (entries[i].nodeIndex >= nodeCount)
            continue;
        const BillboardNodeData* record = BillboardRecordOf(queue.GetNode(static_cast<int32_t>(entries[i].nodeIndex)));
        if (record != nullptr && HasDrawableScale(*record) && IsDrawableBillboard(record->data))
            candidates.push_back(BatchCandidate{record->data, i});
    }
    if (candidates.empty())
        return;
    // std::less gives a total order even for pointers to unrelated blocks. Equal geometry falls
    // back to the list position, because std::sort does not keep the order of equal elements by
    // itself.
    std::sort(candidates.begin(), candidates.end(), [](const BatchCandidate& a, const BatchCandidate& b) {
        return a.data != b.data ? std::less<const BillboardData*>()(a.data, b.data) : a.position < b.position;
    });
    dynamic_array<BatchRun> runs(kMemTempAlloc);
    for (uint32_t at = 0; at < candidates.size();)
    {
        const BillboardData* data = candidates[at].data;
        // With 4 vertices this is 16383 instances, or 65532 vertices. A drawable geometry has 1 to
        // 65535 vertices, so the result is at least 1 and the loop below advances.
        const uint32_t perBatch = 65535u / static_cast<uint32_t>(data->vertices.size());
        uint32_t end = at;
        while (end < candidates.size() && candidates[end].data == data)
            ++end;
        // With 4 vertices, 40000 nodes are cut into runs of 16383, 16383 and 7234.
        for (uint32_t first = at; first < end; first += perBatch)
            runs.push_back(BatchRun{candidates[first].position, first, std::min(perBatch, end - first)});
        at = end;
    }
    // For nodes of geometries A, B, A, B this gives A's run with leader 0, then B's with leader 1.
    // Leaders never tie, since a list position belongs to one run only.
    std::sort(runs.begin(), runs.end(), [](const BatchRun& a, const BatchRun& b) { return a.leader < b.leader; });

    // One array serves all the runs. It is filled completely before the first job is scheduled, so
    // the jobs only read it.
    BillboardInstanceArray* instances = CreateBillboardInstanceArray(static_cast<uint32_t>(candidates.size()));
    if (instances == nullptr)
        return;
    // Each run's instances side by side, runs in drawing order.
    uint32_t written = 0;
    for (BatchRun& run : runs)
    {
        // The old value still finds the run's candidates, so it is saved before first is pointed
        // at the instance array.
        const uint32_t sortedFirst = run.first;
        run.first = written;
        for (uint32_t k = 0; k < run.count; ++k)
        {
            const RenderNode& node = queue.GetNode(static_cast<int32_t>(entries[candidates[sortedFirst + k].position].nodeIndex));
            instances->instances[written++] = MakeBillboardInstance(node, *BillboardRecordOf(node));
        }
    }

    ShaderPropertyStore properties(kMemTempAlloc);
    for (const BatchRun& run : runs)
    {
        // The const is cast away only to count references; the geometry itself is not changed.
        BillboardData* data = const_cast<BillboardData*>(instances->instances[run.first].data);
        const uint32_t vertexCount = static_cast<uint32_t>(data->vertices.size());
        const uint32_t indexCount = static_cast<uint32_t>(data->indices.size());
        // Rounds down, so the last job takes the remainder and no job is smaller than perJob. If
        // kInstancesPerJob were 100, a run of 251 would get 2 jobs, of 125 and 126 instances; a
        // run of 60 still gets one.
        const uint32_t jobCount = std::max(1u, run.count / kInstancesPerJob);
        const uint32_t perJob = run.count / jobCount;
        BillboardBatchJobs* block = CreateBatchJobs(jobCount);
        // Only this run goes undrawn; the others still have their turn.
        if (block == nullptr)
            continue;
        // Both references are taken before scheduling, because FinishBillboardBatchJobs gives them
        // back and may run before this function returns.
        data->referenceCount.fetch_add(1, std::memory_order_relaxed);
        block->data = data;
        instances->referenceCount.fetch_add(1, std::memory_order_relaxed);
        block->instances = instances;
        for (uint32_t j = 0; j < jobCount; ++j)
        {
            const uint32_t begin = run.first + j * perJob;
            const uint32_t length = j + 1 == jobCount ? run.count - j * perJob : perJob;
            // With 4 vertices, run.first 50 and perJob 100, job 1 begins at instance 150 of the
            // array but at vertex 400 of the chunk.
            block->jobs[j] = BillboardGeometryJob{data, instances, begin, begin + length, vertexCount * (begin - run.first)};
            DynamicGeometryJobRecord& output = block->head.records[j];
            // Sized for exactly this job's instances; FillBillboardGeometry compares its own
            // counts with these before it writes.
            output.vertexCount = vertexCount * length;
            output.indexCount = indexCount * length;
            output.vertexStride = sizeof(BillboardVertex);
            output.indexStride = sizeof(uint16_t);
        }
        // From here the block belongs to the jobs.
        DynamicGeometryChunkHandle chunk;
        device->ScheduleDynamicGeometryJobs(&FillBillboardBatchJob, &FinishBillboardBatchJobs, nullptr, &block->head, jobCount,
                                            kPrimitiveTriangles, chunk);
        DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
        // Without a chunk there is nothing to draw. The block is not freed here, since the finish
        // callback does that in this case too.
        if (buffer == nullptr || !buffer->IsChunkValid(chunk))
            continue;
        // The store is reused from run to run. Without the clear, a geometry that has no images
        // would keep the previous run's image rectangles.
        properties.Clear(true);
        AddPerDrawProperties(properties, *data);
        device->SetShaderPropertiesCopied(AsPropertyBlock(properties));
        // Covers the output of all the run's jobs: 100 instances of 4 vertices and 6 indices make
        // 400 vertices and 600 indices.
        const DynamicChunkRange range{sizeof(BillboardVertex), 0, vertexCount * run.count, sizeof(uint16_t), 0, indexCount * run.count};
        buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, &range, 1);
    }
    // Drops only the creator's reference. Blocks whose jobs are unfinished hold their own, and the
    // last of them frees the array.
    ReleaseBillboardInstanceArray(instances);
}

BillboardBatcher* GetBillboardBatcher() { return s_Batcher; }

// The sub-mesh index is ignored, as a billboard has a single mesh.
void DrawBillboardNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t)
{
    BillboardBatcher* batcher = GetBillboardBatcher();
    GfxDevice* device = CurrentGfxDevice();
    if (batcher == nullptr || device == nullptr || nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    const RenderNode& node = queue.GetNode(nodeIndex);
    // The node's own block is set first; DrawSingle then sets the geometry's values just before
    // the draw.
    if (node.renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*node.renderData.propertyBlock));
    batcher->DrawSingle(node, channelMask);
}

void DrawBillboardNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext&,
                            uint32_t channelMask)
{
    BillboardBatcher* batcher = GetBillboardBatcher();
    GfxDevice* device = CurrentGfxDevice();
    // The count is tested before entries[0] is read, so an empty batch is never looked into.
    if (batcher == nullptr || device == nullptr || count == 0 || entries[0].nodeIndex >= static_cast<uint32_t>(queue.GetNodeCount()))
        return;
    // Only the first node's property block is set, and it stands for the whole batch. Blocks on
    // later nodes are not consulted.
    const RenderNode& first = queue.GetNode(static_cast<int32_t>(entries[0].nodeIndex));
    if (first.renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*first.renderData.propertyBlock));
    // A lone node is cheaper to fill directly than to sort, copy and hand to jobs.
    if (count == 1)
        batcher->DrawSingle(first, channelMask);
    else
        batcher->DrawBatch(queue, entries, count, channelMask);
}
} // namespace morix

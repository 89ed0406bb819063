#include "Modules/UI/Batching/CanvasJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Modules/UI/Batching/CanvasBatchBuilder.h"
#include "Modules/UI/Batching/CanvasGeometry.h"
#include "Modules/UI/Batching/CanvasSort.h"

namespace morix
{
namespace
{
constexpr float kUnbounded = std::numeric_limits<float>::infinity();
constexpr int32_t kMinimumInstructionsPerRange = 1024;
constexpr int32_t kDefaultCellSize = 120;
// The largest float below 2^31.
constexpr float kLargestCellSize = 2147483520.0f;

struct CanvasJobData
{
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    int32_t elementCount = 0;
    RenderElement* elements = nullptr;
    RenderElement* sorted = nullptr;
    BatchDrawRecord* records = nullptr;
    Vector3f boundsMin = Vector3f(kUnbounded, kUnbounded, kUnbounded);
    Vector3f boundsMax = Vector3f(-kUnbounded, -kUnbounded, -kUnbounded);
};

struct PrepareRange
{
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t elementCount = 0;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    Vector3f boundsMin = Vector3f(kUnbounded, kUnbounded, kUnbounded);
    Vector3f boundsMax = Vector3f(-kUnbounded, -kUnbounded, -kUnbounded);
};

struct PrepareJobData
{
    PrepareRange ranges[kMaxJobRanges];
    uint32_t rangeCount = 0;
    bool screenSpace = true;
    CanvasJobData* data = nullptr;
    const RenderInstruction* instructions = nullptr;
    // One bit per material slot of each instruction: the material exists.
    uint8_t* materialPresent = nullptr;
};

struct SortJobData
{
    CanvasJobData* data = nullptr;
    float bucketSize = 0.1f;
    int32_t minimumCellSize = kDefaultCellSize;
};

struct BuildJobData
{
    ColorRGBA32 tint;
    bool linear = false;
    CanvasJobData* data = nullptr;
    CanvasBatchOutput* output = nullptr;
};

} // namespace

// The device's geometry job: its output (the mapped memory) comes first, as the device writes it.
// Each chain makes its own and the job frees it: with a render thread the device runs the job
// when its command arrives and ends it there, so the canvas cannot tell when the record is free.
struct CanvasGeometryJob
{
    GeometryJobOutput output;
    JobGroupHandle build;
    CanvasJobData* data = nullptr;
    bool linear = false;
    uint32_t channelFlags = 0;
    uint32_t stride = 0;
};

namespace
{

// The chain's blocks live until its geometry job ends, which the device (on the render thread, or
// not waiting for a job it could not map) may run frames later than the chain began: they come
// from the renderer's heap, not the frame-bound job allocator.
const MemoryLabel kCanvasJobMemory = kMemRenderer;

template<class T>
T* NewJobBlock()
{
    return new (MORIX_MALLOC(kCanvasJobMemory, sizeof(T))) T();
}

template<class T>
void DeleteJobBlock(T* block)
{
    if (block == nullptr)
        return;
    block->~T();
    MORIX_FREE(kCanvasJobMemory, block);
}

template<class T>
T* NewJobArray(size_t count)
{
    T* array = static_cast<T*>(MORIX_MALLOC(kCanvasJobMemory, std::max<size_t>(count, 1) * sizeof(T)));
    for (size_t i = 0; i < count; ++i)
        new (array + i) T();
    return array;
}

// Room for count elements, none of them made: the prepare jobs make each slot they fill (a
// canvas's array has eight slots an instruction and fills about one), and nothing reads a slot
// no job filled. Making all of them was most of the chain's time, on the scheduling thread.
static_assert(std::is_trivially_copyable_v<RenderElement> && std::is_trivially_destructible_v<RenderElement>,
              "unfilled element slots are never made or destroyed, and filled ones are moved by memmove");

RenderElement* NewElementSlots(size_t count)
{
    return static_cast<RenderElement*>(MORIX_MALLOC(kCanvasJobMemory, std::max<size_t>(count, 1) * sizeof(RenderElement)));
}

void FreeJobArray(void* array)
{
    if (array != nullptr)
        MORIX_FREE(kCanvasJobMemory, array);
}

void Grow(Vector3f& minimum, Vector3f& maximum, const Vector3f& otherMin, const Vector3f& otherMax)
{
    minimum = Vector3f(std::min(minimum.x, otherMin.x), std::min(minimum.y, otherMin.y), std::min(minimum.z, otherMin.z));
    maximum = Vector3f(std::max(maximum.x, otherMax.x), std::max(maximum.y, otherMax.y), std::max(maximum.z, otherMax.z));
}

void CopyCommon(const RenderInstruction& instruction, RenderElement& element)
{
    element.transform = instruction.transform;
    element.boundsMin = instruction.canvasMin;
    element.boundsMax = instruction.canvasMax;
    element.packedA = instruction.packedA;
    element.packedB = instruction.packedB;
    element.color = instruction.color;
    element.inheritedAlpha = instruction.inheritedAlpha;
}

void PrepareRangeJob(void* userData, uint32_t rangeIndex)
{
    PrepareJobData& job = *static_cast<PrepareJobData*>(userData);
    PrepareRange& range = job.ranges[rangeIndex];
    RenderElement* out = job.data->elements + size_t(range.first) * kMaxCanvasSubMeshes;
    int32_t written = 0;
    // Each element holds a reference to its mesh; those of a run of elements of one mesh (a
    // canvas's images often share one) are taken in one add, as the range's jobs would otherwise
    // pass that count's line between them for every element.
    MeshSharedData* runMesh = nullptr;
    uint32_t runReferences = 0;
    for (uint32_t i = range.first; i < range.first + range.count; ++i)
    {
        const RenderInstruction& instruction = job.instructions[i];
        if (instruction.nestedCanvas)
        {
            RenderElement& element = *new (&out[written]) RenderElement();
            element.nestedCanvas = true;
            element.subMesh = SubMesh();
            element.subMesh.vertexCount = 0;
            element.subMesh.indexCount = 0;
            CopyCommon(instruction, element);
            element.index = written++;
            continue;
        }
        const int32_t slots = std::max(instruction.materialCount, 1);
        for (int32_t slot = 0; slot < slots; ++slot)
        {
            if (!IsCanvasElementValid(instruction, slot, job.screenSpace, job.materialPresent[i]))
                continue;
            RenderElement& element = *new (&out[written]) RenderElement();
            element.materialID = instruction.materials[slot];
            element.textureID = instruction.textureID;
            element.alphaTextureID = instruction.alphaTextureID;
            element.textureData = instruction.textureData;
            element.alpha8 = instruction.alpha8;
            element.subMesh = instruction.subMeshes[slot];
            CopyCommon(instruction, element);
            element.rectClipping = instruction.rectClipping;
            element.clipRect = instruction.clipRect;
            element.flat = instruction.flat;
            element.meshData = instruction.meshData;
            if (instruction.meshData != runMesh)
            {
                RetainMeshSharedData(runMesh, runReferences);
                runMesh = instruction.meshData;
                runReferences = 0;
            }
            ++runReferences;
            element.index = written++;
            range.vertexCount += static_cast<int32_t>(element.subMesh.vertexCount);
            range.indexCount += static_cast<int32_t>(element.subMesh.indexCount);
            Grow(range.boundsMin, range.boundsMax, element.boundsMin, element.boundsMax);
        }
    }
    RetainMeshSharedData(runMesh, runReferences);
    range.elementCount = written;
}

// Ranges moved down in order (overlapping moves), indices renumbered, counts and bounds summed.
void CombineJob(void* userData)
{
    PrepareJobData* job = static_cast<PrepareJobData*>(userData);
    CanvasJobData& data = *job->data;
    int32_t total = 0;
    for (uint32_t r = 0; r < job->rangeCount; ++r)
    {
        const PrepareRange& range = job->ranges[r];
        RenderElement* from = data.elements + size_t(range.first) * kMaxCanvasSubMeshes;
        if (range.elementCount > 0 && from != data.elements + total)
            std::memmove(static_cast<void*>(data.elements + total), from, size_t(range.elementCount) * sizeof(RenderElement));
        total += range.elementCount;
        data.vertexCount += range.vertexCount;
        data.indexCount += range.indexCount;
        if (range.vertexCount != 0)
            Grow(data.boundsMin, data.boundsMax, range.boundsMin, range.boundsMax);
    }
    for (int32_t i = 0; i < total; ++i)
        data.elements[i].index = i;
    data.elementCount = total;
    FreeJobArray(job->materialPresent);
    DeleteJobBlock(job);
}

void SortJob(void* userData)
{
    SortJobData* job = static_cast<SortJobData*>(userData);
    CanvasJobData& data = *job->data;
    // Every slot is written by the sort (a copy of an element): none is made first.
    data.sorted = NewElementSlots(size_t(data.elementCount));
    const int32_t cellSize = ComputeCanvasCellSize(data.elementCount, data.boundsMin, data.boundsMax, job->bucketSize, job->minimumCellSize);
    SortRenderElements(data.elements, size_t(data.elementCount), data.sorted, cellSize);
    FreeJobArray(data.elements);
    data.elements = nullptr;
    DeleteJobBlock(job);
}

void BuildJob(void* userData)
{
    BuildJobData* job = static_cast<BuildJobData*>(userData);
    CanvasJobData& data = *job->data;
    const size_t count = size_t(data.elementCount);
    data.records = NewJobArray<BatchDrawRecord>(count);
    const ColorRGBA tint(job->tint.r / 255.0f, job->tint.g / 255.0f, job->tint.b / 255.0f, job->tint.a / 255.0f);
    BuildCanvasBatchesInSpace(*job->output, data.sorted, data.records, count, tint, job->linear);
    // An element the building refused hands its reference to no record: it goes here.
    for (size_t i = 0; i < count; ++i)
        if (data.sorted[i].meshData != nullptr && !data.records[i].valid)
            ReleaseMeshSharedData(data.sorted[i].meshData);
    FreeJobArray(data.sorted);
    data.sorted = nullptr;
    DeleteJobBlock(job);
}

// Writes the records in order after the build, within the mapped sizes; then drops every
// record's mesh reference and frees the chain's blocks, written or not, its own record last.
void GeometryJob(void* userData)
{
    CanvasGeometryJob& job = *static_cast<CanvasGeometryJob*>(userData);
    job.build.Wait();
    CanvasJobData* data = job.data;
    uint8_t* vertices = static_cast<uint8_t*>(job.output.vertexData);
    uint16_t* indices = static_cast<uint16_t*>(job.output.indexData);
    if (vertices != nullptr && indices != nullptr && data->records != nullptr)
    {
        uint64_t vertexCursor = 0;
        uint64_t indexCursor = 0;
        // Records of one mesh (a text, a run of images) share its readers.
        UIVertexSource* source = nullptr;
        for (int32_t i = 0; i < data->elementCount; ++i)
        {
            const BatchDrawRecord& record = data->records[i];
            if (!record.valid)
                continue;
            if (source == nullptr || source->GetData() != record.meshData)
            {
                MORIX_DELETE(source, kMemTempAlloc);
                source = MORIX_NEW(UIVertexSource, kMemTempAlloc, record.meshData);
            }
            const uint64_t vertexEnd = vertexCursor + uint64_t(record.vertexCount);
            const uint64_t indexEnd = indexCursor + uint64_t(record.indexCount);
            if (vertexEnd * job.stride > job.output.vertexBytes || indexEnd * 2 > job.output.indexBytes)
                break;
            uint8_t* at = vertices + vertexCursor * job.stride;
            if (job.linear)
                WriteUIVerticesLinear(*source, record, at, static_cast<CanvasShaderChannelFlags>(job.channelFlags));
            else
                WriteUIVertices(*source, record, at, static_cast<CanvasShaderChannelFlags>(job.channelFlags));
            WriteUIIndices(record, indices + indexCursor, static_cast<int32_t>(vertexCursor));
            vertexCursor = vertexEnd;
            indexCursor = indexEnd;
        }
        MORIX_DELETE(source, kMemTempAlloc);
    }
    if (data->records != nullptr)
        for (int32_t i = 0; i < data->elementCount; ++i)
            if (data->records[i].valid)
                ReleaseMeshSharedData(data->records[i].meshData);
    FreeJobArray(data->records);
    DeleteJobBlock(data);
    DeleteJobBlock(&job);
}
} // namespace

bool IsCanvasElementValid(const RenderInstruction& instruction, int32_t slot, bool screenSpace, uint32_t materialPresent)
{
    if (instruction.cull || instruction.meshData == nullptr || slot < 0 || slot >= instruction.materialCount || slot >= kMaxCanvasSubMeshes)
        return false;
    if (instruction.meshData->indexFormat != kMeshIndexFormat16)
        return false;
    if (screenSpace && !(instruction.canvasMax.x > instruction.canvasMin.x && instruction.canvasMax.y > instruction.canvasMin.y))
        return false;
    if (!(instruction.inheritedAlpha > 0.0f) || !(instruction.color.a > 0.0f))
        return false;
    const SubMesh& subMesh = instruction.subMeshes[slot];
    if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
        return false;
    return (materialPresent & (1u << slot)) != 0;
}

int32_t ComputeCanvasCellSize(int32_t elementCount, const Vector3f& boundsMin, const Vector3f& boundsMax, float bucketSize, int32_t minimumCellSize)
{
    int32_t cell = kDefaultCellSize;
    const bool empty = !(boundsMin.x <= boundsMax.x && boundsMin.y <= boundsMax.y && boundsMin.z <= boundsMax.z);
    if (elementCount > 0 && !empty)
    {
        const float side = std::fabs(std::max(boundsMax.y - boundsMin.y, boundsMax.x - boundsMin.x)) * bucketSize;
        // A NaN side (infinite bounds) takes the largest cell rather than reaching the cast.
        cell = static_cast<int32_t>(side < kLargestCellSize ? side : kLargestCellSize);
    }
    return std::max(cell, minimumCellSize);
}

void WaitForCanvasBatchJobs(CanvasBatchOutput& output)
{
    SyncJobGroup(output.buildJob);
    SyncJobGroup(output.geometryJob);
    if (output.geometryFence != 0)
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->EndGeometryJob(output.geometryFence);
        output.geometryFence = 0;
    }
}

void ReleaseCanvasBatchJobs(CanvasBatchOutput& output)
{
    WaitForCanvasBatchJobs(output);
    ReleaseCanvasGeometryBuffers(output);
    output.vertexDeclaration = nullptr;
    output.vertexStride = 0;
}

void ScheduleCanvasBatchJobs(CanvasBatchOutput& output, uint32_t instructionCount, const RenderInstruction* instructions, uint32_t vertexCount,
                             uint32_t indexCount, const CanvasJobSetup& setup, float alpha)
{
    WaitForCanvasBatchJobs(output);
    output.Reset();
    if (!EnsureCanvasGeometryBuffers(output, vertexCount, indexCount, static_cast<CanvasShaderChannelFlags>(setup.channelFlags)))
    {
        PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                             "Canvas '%s' has too much geometry (%u vertices, %u indices) for its buffers; it draws nothing.", setup.name,
                             vertexCount, indexCount);
        return;
    }
    if (instructionCount == 0 || vertexCount == 0)
        return;
    // A NaN alpha draws transparent (std::clamp would hand it on to the byte conversion).
    const float scaled = std::floor((alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f) * 255.0f + 0.5f);
    const ColorRGBA32 tint(255, 255, 255, static_cast<uint8_t>(scaled));
    if (indexCount == 0)
        return;

    // Which materials exist, looked up here so that no job reads the object registry; meshes
    // whose indices the 16-bit buffers cannot take are named once.
    uint8_t* present = NewJobArray<uint8_t>(instructionCount);
    const MeshSharedData* lastWarned = nullptr;
    for (uint32_t i = 0; i < instructionCount; ++i)
    {
        const RenderInstruction& instruction = instructions[i];
        uint8_t bits = 0;
        for (int32_t slot = 0; slot < std::min(instruction.materialCount, kMaxCanvasSubMeshes); ++slot)
            if (instruction.materials[slot] != 0 && FindInInstanceIDMap(instruction.materials[slot], true) != nullptr)
                bits = static_cast<uint8_t>(bits | (1u << slot));
        present[i] = bits;
        if (instruction.meshData != nullptr && instruction.meshData->indexFormat != kMeshIndexFormat16 && instruction.meshData != lastWarned)
        {
            lastWarned = instruction.meshData;
            PostLogMessageFormat(kLogModeWarning, 0, MORIX_SOURCE_FILE, __LINE__,
                                 "A UI mesh with 32-bit indices is not drawn: canvas geometry takes 16-bit indices only.");
        }
    }

    CanvasJobData* data = NewJobBlock<CanvasJobData>();
    data->elements = NewElementSlots(size_t(instructionCount) * kMaxCanvasSubMeshes);
    PrepareJobData* prepare = NewJobBlock<PrepareJobData>();
    JobRange ranges[kMaxJobRanges];
    prepare->rangeCount = std::max(SplitWorkIntoJobRanges(ranges, static_cast<int32_t>(instructionCount), kMinimumInstructionsPerRange), 1u);
    if (prepare->rangeCount == 1)
        ranges[0] = JobRange{0, instructionCount, 1};
    for (uint32_t r = 0; r < prepare->rangeCount; ++r)
    {
        prepare->ranges[r].first = static_cast<uint32_t>(ranges[r].start);
        prepare->ranges[r].count = static_cast<uint32_t>(ranges[r].count);
    }
    prepare->screenSpace = setup.screenSpace;
    prepare->data = data;
    prepare->instructions = instructions;
    prepare->materialPresent = present;

    SortJobData* sort = NewJobBlock<SortJobData>();
    sort->data = data;
    sort->bucketSize = setup.sortingBucketSize;
    sort->minimumCellSize = setup.minimumCellSize;
    BuildJobData* build = NewJobBlock<BuildJobData>();
    build->tint = tint;
    build->linear = GetActiveColorSpace() == kColorSpaceLinear;
    build->data = data;
    build->output = &output;
    CanvasGeometryJob* geometry = NewJobBlock<CanvasGeometryJob>();
    geometry->data = data;
    geometry->linear = build->linear;
    geometry->channelFlags = setup.channelFlags;
    geometry->stride = output.vertexStride;

    if (!JobQueueExists())
    {
        // Without workers the chain runs here, in its order.
        for (uint32_t r = 0; r < prepare->rangeCount; ++r)
            PrepareRangeJob(prepare, r);
        CombineJob(prepare);
        SortJob(sort);
        BuildJob(build);
    }
    else
    {
        JobGroupHandle prepared;
        prepared.SubmitIterationsOrRunHere(&PrepareRangeJob, prepare, prepare->rangeCount, &CombineJob, kJobFlagStartAtOnce);
        JobGroupHandle sorted;
        sorted.SubmitAfterOrRunHere(&SortJob, sort, prepared, kJobFlagStartAtOnce);
        output.buildJob.SubmitAfterOrRunHere(&BuildJob, build, sorted, kJobFlagStartAtOnce);
        geometry->build = output.buildJob;
    }
    // The geometry goes through the device's mapping with or without workers: without it nothing
    // would reach the buffers.
    GfxDevice* device = CurrentGfxDevice();
    CanvasBatchData* buffers = output.geometryBuffers;
    if (device != nullptr && buffers != nullptr && buffers->vertexBuffer != nullptr && buffers->indexBuffer != nullptr)
    {
        output.geometryFence = device->CreateGeometryJobFence();
        GeometryJobData request;
        request.jobIndex = output.geometryFence;
        request.output = &geometry->output;
        request.vertexBuffer = buffers->vertexBuffer;
        request.vertexBytes = vertexCount * output.vertexStride;
        request.indexBuffer = buffers->indexBuffer;
        request.indexBytes = indexCount * 2;
        device->ScheduleGeometryJobs(&GeometryJob, &request, 1);
    }
    else if (!JobQueueExists())
        GeometryJob(geometry);
    else
        output.geometryJob.SubmitAfterOrRunHere(&GeometryJob, geometry, output.buildJob, kJobFlagStartAtOnce);
}
} // namespace morix

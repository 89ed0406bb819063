/*
 * Moves the packing of instanced properties into jobs that write straight to the given buffer
 * pointers. Each schedule call builds a PackingJobRecord from the batch state, adds the inputs of
 * its kind and submits it; the job body packs and then releases the record. Ownership passes to
 * the job on submission. What the record does not copy, namely the node queue, the matrix array
 * and the memory being written, has to stay valid until the job has finished.
 */
#include "Runtime/Rendering/Instancing/PackingJobs.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"

namespace morix
{
namespace
{
// Allocated with placement new and freed by ReleaseRecord. The use count starts at 1, which is the
// share the job body gives up when it is done.
struct PackingJobRecord
{
    MemoryLabel label = kMemTempJobAlloc;
    std::atomic<int32_t> useCount{1};
    InstancedProperty* records = nullptr;
    size_t recordCount = 0;
    uint8_t** pointers = nullptr;
    size_t bufferCount = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    ShaderPropertyStore* material = nullptr;
    // Node jobs.
    BatchEntry* entries = nullptr;
    const RenderNodeQueue* queue = nullptr;
    // Array jobs.
    const Matrix4x4f* matrices = nullptr;
    ShaderPropertyStore* instanceStore = nullptr;
};

// Copies bytes without running constructors, so T has to be a type that survives a plain memory
// copy. A count of 0 yields null and allocates nothing.
template<class T>
T* CopyArray(const T* source, size_t count)
{
    if (count == 0)
        return nullptr;
    T* copy = static_cast<T*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(T), 16));
    std::memcpy(static_cast<void*>(copy), source, count * sizeof(T));
    return copy;
}

PackingJobRecord* MakeRecord(const InstancingBatchState& state, void* const* pointers, uint32_t first, uint32_t count)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(PackingJobRecord), 16);
    PackingJobRecord* record = new (memory) PackingJobRecord();
    record->records = CopyArray(state.properties.data(), state.properties.size());
    record->recordCount = state.properties.size();
    record->pointers = CopyArray(reinterpret_cast<uint8_t* const*>(pointers), state.GetBufferCount());
    record->bufferCount = state.GetBufferCount();
    record->first = first;
    record->count = count;
    // The store only counts holders; the node queue and the device's wait keep its owner alive.
    record->material = const_cast<ShaderPropertyStore*>(state.materialProperties);
    if (record->material != nullptr)
        record->material->Retain();
    return record;
}

// The last holder releases the stores and frees the arrays. Array jobs leave entries null, and
// node jobs leave instanceStore null.
void ReleaseRecord(PackingJobRecord* record)
{
    if (record->useCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (record->instanceStore != nullptr)
        record->instanceStore->Release();
    if (record->material != nullptr)
        record->material->Release();
    MORIX_FREE(record->label, record->entries);
    MORIX_FREE(record->label, record->pointers);
    MORIX_FREE(record->label, record->records);
    // The label is a member of the record, so it is read out before the destructor ends the
    // record's lifetime.
    const MemoryLabel label = record->label;
    record->~PackingJobRecord();
    MORIX_FREE(label, record);
}

void NodePackingJob(void* data)
{
    auto* record = static_cast<PackingJobRecord*>(data);
    // The range starts at 0 because entries is a copy of just the slice, whose first element is
    // the first instance to pack.
    InstancedPropertyList::PackFromNodes(record->records, record->recordCount, record->pointers, 0, record->count, record->material,
                                         record->entries, *record->queue);
    ReleaseRecord(record);
}

void ArrayPackingJob(void* data)
{
    auto* record = static_cast<PackingJobRecord*>(data);
    InstancedPropertyList::PackFromArrays(record->records, record->recordCount, record->pointers, record->first, record->count,
                                          record->material, record->matrices, record->instanceStore);
    ReleaseRecord(record);
}
} // namespace

bool PacksInstancingInline()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    return mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs || !JobQueueExists();
}

void ScheduleNodePackingJob(const InstancingBatchState& state, JobGroupHandle& handle, void* const* pointers, uint32_t count,
                            const BatchEntry* entries, const RenderNodeQueue& queue)
{
    PackingJobRecord* record = MakeRecord(state, pointers, 0, count);
    record->entries = CopyArray(entries, count);
    record->queue = &queue;
    handle.Clear();
    // The body may run and free the record before this call returns, so every field is filled in
    // beforehand and the record is not touched afterwards.
    handle.SubmitOrRunHere(&NodePackingJob, record, kJobFlagStartAtOnce);
}

void ScheduleArrayPackingJob(const InstancingBatchState& state, JobGroupHandle& handle, void* const* pointers, uint32_t first,
                             uint32_t count, const Matrix4x4f* matrices, ShaderPropertyStore* instanceStore)
{
    PackingJobRecord* record = MakeRecord(state, pointers, first, count);
    // Only the pointer is kept, unlike the node slice: the caller's matrices are read when the job
    // runs.
    record->matrices = matrices;
    record->instanceStore = instanceStore;
    if (instanceStore != nullptr)
        instanceStore->Retain();
    handle.Clear();
    handle.SubmitOrRunHere(&ArrayPackingJob, record, kJobFlagStartAtOnce);
}
} // namespace morix

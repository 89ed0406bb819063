#pragma once
// The packing jobs of instanced draws: a job record carries its own copies of the property
// records, the write pointers and (node jobs) the node-list slice, so the batch state may be
// rebuilt while the job still runs; it holds a counted reference on the material store and (array
// jobs) on the instance store until it is done. The device waits for the job's handle in
// EndConstantBufferWrites before the bytes become buffer contents; node jobs are also handed to
// the node queue's dependent jobs.
//
// Threads: scheduled from the thread that renders; the bodies run on job workers.

#include <cstdint>

#include "Runtime/Rendering/Renderers/BatchEntry.h"

namespace morix
{
class InstancingBatchState;
class Matrix4x4f;
class RenderNodeQueue;
class ShaderPropertyStore;
struct JobGroupHandle;

// True when the pack runs on the calling thread: in the graphics-jobs threading modes (the draw
// already runs in a job), and when there is no job queue to run a job on.
bool PacksInstancingInline();

// Packs entries [0, count) of its own copy of the slice.
void ScheduleNodePackingJob(const InstancingBatchState& state, JobGroupHandle& handle, void* const* pointers, uint32_t count,
                            const BatchEntry* entries, const RenderNodeQueue& queue);
// Packs instances [first, first + count) of the matrix array and the instance store.
void ScheduleArrayPackingJob(const InstancingBatchState& state, JobGroupHandle& handle, void* const* pointers, uint32_t first,
                             uint32_t count, const Matrix4x4f* matrices, ShaderPropertyStore* instanceStore);
} // namespace morix

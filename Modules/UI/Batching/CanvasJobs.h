#pragma once
// The chain of jobs that turns a changed canvas's instructions into batches on the job workers:
// prepare (elements per range of instructions, with a combine step that makes them contiguous),
// sort, build, then the geometry job, run by the graphics device with the canvas's vertex and
// index buffers mapped: it writes every record's vertices and indices, drops the elements' mesh
// data references and frees what the chain allocated. Without a device (or a mapping) nothing
// is written but the references still go. Every transient block comes from "TempJobAlloc" and is freed by the
// job that reads it last.
//
// The chain reads the instructions while it runs: the canvas waits for it
// (WaitForCanvasBatchJobs) before it changes its instruction list or reads its batch output.
// Which materials exist is looked up on the main thread before the chain starts, so no job reads
// the object registry.
//
// Meshes with 32-bit indices make no elements (one warning per mesh at scheduling): the canvas's
// index buffers are 16-bit.
//
// Threads: scheduling and waiting on the main thread; the bodies on the job workers; chains of
// different canvases run at once.

#include <cstdint>

#include "Modules/UI/Batching/RenderElement.h"
#include "Modules/UI/Batching/RenderInstruction.h"

namespace morix
{
struct CanvasJobSetup
{
    // The canvas's effective mode is not world.
    bool screenSpace = true;
    // The root's bucket size, 0 read as 0.1.
    float sortingBucketSize = 0.1f;
    int32_t minimumCellSize = 120;
    uint32_t channelFlags = 0;
    // Named in the error of a canvas too large for its buffers.
    const char* name = "";
};

// Ends the canvas's previous chain, resets its batches, and (with instructions, vertices and
// indices) starts a new one; the instruction count is 0 for a fully transparent canvas.
void ScheduleCanvasBatchJobs(CanvasBatchOutput& output, uint32_t instructionCount, const RenderInstruction* instructions, uint32_t vertexCount,
                             uint32_t indexCount, const CanvasJobSetup& setup, float alpha);
// Waits for the canvas's whole chain and ends its device geometry job; nothing when none runs.
void WaitForCanvasBatchJobs(CanvasBatchOutput& output);
// Waits, then drops the buffers and frees the geometry job record.
void ReleaseCanvasBatchJobs(CanvasBatchOutput& output);

// The chain's pure parts, also run alone by tests.
// Whether the instruction's material slot makes an element, with materialPresent the bit per
// slot of the materials that exist.
bool IsCanvasElementValid(const RenderInstruction& instruction, int32_t slot, bool screenSpace, uint32_t materialPresent);
// The sort's cell size for the combined bounds (empty or no elements: 120).
int32_t ComputeCanvasCellSize(int32_t elementCount, const Vector3f& boundsMin, const Vector3f& boundsMax, float bucketSize, int32_t minimumCellSize);
} // namespace morix

#pragma once
// The per-canvas record that ties the canvas to the UI elements below it: the canvas matrix
// (the root canvas's world-to-local matrix, which every element's transform is taken into), one
// RenderInstruction per renderer slot (and placeholders for nested canvases) in hierarchy order,
// the back-references to the slots, the totals of the elements' vertex and index counts and the
// canvas's two dirty bits. The canvas owns it by value; the elements reach it through their slots.
//
// Invariant: a back-reference b at position i that is not null has b->list == this list and
// b->backReferenceIndex == i; a released slot's instruction keeps its place without mesh data.
//
// Threads: main thread only; the canvas's batch jobs read the instructions while they run, so
// the list changes only after the canvas waited for them.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Modules/UI/Batching/RenderInstruction.h"

namespace morix
{
enum CanvasDirtyFlags : uint16_t
{
    kCanvasDirtyNone = 0,
    // The batches must be built again.
    kCanvasDirtyBatches = 2,
    // The list must be rebuilt in hierarchy order.
    kCanvasDirtyOrder = 4,
    kCanvasDirtyAll = kCanvasDirtyBatches | kCanvasDirtyOrder,
};

struct CanvasInstructionList
{
    CanvasInstructionList();
    ~CanvasInstructionList();
    CanvasInstructionList(const CanvasInstructionList&) = delete;
    CanvasInstructionList& operator=(const CanvasInstructionList&) = delete;

    Matrix4x4f worldToCanvas = Matrix4x4f::Identity();
    dynamic_array<InstructionSlot*> backReferences;
    dynamic_array<RenderInstruction> instructions;
    uint32_t totalVertexCount = 0;
    uint32_t totalIndexCount = 0;
    uint16_t dirtyFlags = kCanvasDirtyNone;
    // The canvas's build job, whose chain reads the instructions (null: no jobs).
    JobGroupHandle* buildJob = nullptr;

    // Every change to the instructions waits for the chain that reads them first.
    void WaitForJobs()
    {
        if (buildJob != nullptr && buildJob->IsSet())
            SyncJobGroup(*buildJob);
    }

    void SetDirty(uint16_t bits) { dirtyFlags = static_cast<uint16_t>(dirtyFlags | bits); }
    bool IsDirty(uint16_t bits) const { return (dirtyFlags & bits) != 0; }
    // Detaches every slot that still points here, drops every mesh data reference, and sets the
    // counts, totals and flags to 0 (storage kept).
    void Clear();
    // Clear, then frees both arrays.
    void Destroy();
};

// Points the slot at a new default instruction appended to the list; sets both dirty bits.
void AcquireInstructionSlot(InstructionSlot& slot, CanvasInstructionList& list);
// With a list: drops the instruction's mesh data, nulls its back-reference and detaches the
// slot. Sets both dirty bits of the list in every case.
void ReleaseInstructionSlot(InstructionSlot& slot, CanvasInstructionList& list);
} // namespace morix

#include "Modules/UI/Canvas/CanvasInstructionList.h"

#include <algorithm>

namespace morix
{
CanvasInstructionList::CanvasInstructionList() : backReferences(kMemRenderer), instructions(kMemRenderer) {}

CanvasInstructionList::~CanvasInstructionList() { Destroy(); }

void CanvasInstructionList::Clear()
{
    WaitForJobs();
    for (InstructionSlot* slot : backReferences)
        if (slot != nullptr && slot->list == this)
            slot->Reset();
    for (RenderInstruction& instruction : instructions)
        instruction.DropMesh();
    backReferences.clear();
    instructions.clear();
    totalVertexCount = 0;
    totalIndexCount = 0;
    dirtyFlags = kCanvasDirtyNone;
}

void CanvasInstructionList::Destroy()
{
    Clear();
    backReferences.ReleaseStorage();
    instructions.ReleaseStorage();
}

void AcquireInstructionSlot(InstructionSlot& slot, CanvasInstructionList& list)
{
    list.WaitForJobs();
    slot.backReferenceIndex = static_cast<int32_t>(list.backReferences.size());
    slot.instructionIndex = static_cast<int32_t>(list.instructions.size());
    slot.list = &list;
    list.instructions.emplace_back();
    list.backReferences.push_back(&slot);
    list.SetDirty(kCanvasDirtyAll);
}

void ReleaseInstructionSlot(InstructionSlot& slot, CanvasInstructionList& list)
{
    list.WaitForJobs();
    if (slot.list != nullptr)
    {
        CanvasInstructionList& held = *slot.list;
        held.WaitForJobs();
        if (slot.instructionIndex >= 0 && static_cast<size_t>(slot.instructionIndex) < held.instructions.size())
            held.instructions[static_cast<size_t>(slot.instructionIndex)].DropMesh();
        if (slot.backReferenceIndex >= 0 && static_cast<size_t>(slot.backReferenceIndex) < held.backReferences.size())
            held.backReferences[static_cast<size_t>(slot.backReferenceIndex)] = nullptr;
        slot.Reset();
    }
    list.SetDirty(kCanvasDirtyAll);
}
} // namespace morix

/*
 * Fills the holder record behind StaticObject and makes and frees label cells, small blocks
 * allocated under the very label they store.
 */
#include "Foundation/Startup/StaticObjectHolder.h"

#include <cstring>

namespace morix
{
namespace
{
void CopyName(char (&field)[StaticObjectHolder::kNameCapacity], const char* name)
{
    const size_t length = name != nullptr ? strnlen(name, StaticObjectHolder::kNameCapacity - 1) : 0;
    // A null name still passes a valid pointer, because memcpy requires one even for zero bytes.
    std::memcpy(field, name != nullptr ? name : "", length);
    field[length] = '\0';
}
} // namespace

void InitializeStaticObjectHolder(StaticObjectHolder& holder, MemoryLabel label, const char* areaName, const char* objectName)
{
    holder.label = label;
    holder.alignment = 16;
    CopyName(holder.areaName, areaName);
    CopyName(holder.objectName, objectName);
}

MemoryLabel* CreateLabelCell(MemoryLabel label)
{
    void* block = AllocateWithLabel(sizeof(MemoryLabel), alignof(MemoryLabel), label, kAllocateOptionMayFail, __FILE__, __LINE__);
    // The allocation may fail, so callers must check for null.
    return block != nullptr ? new (block) MemoryLabel(label) : nullptr;
}

void FreeLabelCell(MemoryLabel*& cell)
{
    if (cell == nullptr)
        return;
    // The label is copied out first because it lies inside the block being freed.
    const MemoryLabel label = *cell;
    FreeWithLabel(cell, label);
    cell = nullptr;
}
} // namespace morix

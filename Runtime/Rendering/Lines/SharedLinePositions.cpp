#include "Runtime/Rendering/Lines/SharedLinePositions.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
SharedLinePositions* SharedLinePositions::Create(MemoryLabel label)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(SharedLinePositions), 16);
    return memory != nullptr ? new (memory) SharedLinePositions(label) : nullptr;
}

SharedLinePositions* SharedLinePositions::Clone(const SharedLinePositions& source)
{
    SharedLinePositions* copy = Create(source.m_Label);
    if (copy == nullptr)
        return nullptr;
    copy->m_Points.reserve(source.m_Points.size());
    copy->m_Points.assign(source.m_Points.begin(), source.m_Points.end());
    return copy;
}

void SharedLinePositions::MakeUnique(SharedLinePositions*& positions)
{
    // References are added on the main thread only, where writers run: a count of 1 read here
    // cannot grow behind the writer's back.
    if (positions == nullptr || positions->GetRefCount() == 1)
        return;
    SharedLinePositions* copy = Clone(*positions);
    if (copy == nullptr)
        return;
    positions->Release();
    positions = copy;
}

void SharedLinePositions::Release()
{
    // Acquire-release: the holder that frees the record sees every write made before the other
    // holders let go.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemoryLabel label = m_Label;
    this->~SharedLinePositions();
    MORIX_FREE(label, this);
}
} // namespace morix
